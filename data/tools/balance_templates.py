#!/usr/bin/env python3
"""Writes the Office Open XML sources of the balance document templates (BILANCEE, BILACOMP,
NOTAINTE, SOLONOTA, BILANORD) into data/templates/<NAME>/ from the CEE charts in data/chart.
The build zips each folder with the parts in data/templates/common into <NAME>.dotx.

    python3 data/tools/balance_templates.py
"""
import os
import zlib
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
OUT = os.path.join(DATA, "templates")
ROMAN = {"I": 1, "II": 2, "III": 3, "IV": 4, "V": 5, "VI": 6, "VII": 7, "VIII": 8, "IX": 9, "X": 10}
NS = ('xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14"')
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
SECTION_NAMES = {"A": "STATO PATRIMONIALE - ATTIVO", "P": "STATO PATRIMONIALE - PASSIVO", "E": "CONTO ECONOMICO"}
WIDTHS = (6038, 1800, 1800)


class Ids:
    """Bookmark ids that follow from the names, so that a row added to a template or left out
    of it changes no other line of its sources."""
    used = set()

    def reset(self):
        self.used = set()

    def of(self, name):
        i = zlib.crc32(name.encode()) % 1000000 + 1
        if i in self.used:
            raise SystemExit(f"id del segnalibro {name} già usato")
        self.used.add(i)
        return i


ids = Ids()


def bm(name):
    i = ids.of(name)
    return f'<w:bookmarkStart w:id="{i}" w:name="{name}"/><w:bookmarkEnd w:id="{i}"/>'


def run(text, bold=False, size=None, italic=False):
    if not text:
        return ""
    props = ("<w:b/>" if bold else "") + ("<w:i/>" if italic else "") + (f'<w:sz w:val="{size * 2}"/>' if size else "")
    rpr = f"<w:rPr>{props}</w:rPr>" if props else ""
    return f'<w:r>{rpr}<w:t xml:space="preserve">{escape(text)}</w:t></w:r>'


# The advance widths, in thousandths of the size, of the characters that begin the captions
# (blanks, the letter and the roman number of a title or sub-title) in the documents' font,
# Arial (Liberation Sans has its widths), regular and bold.
WIDTHS_OF = {False: {" ": 278, ")": 333, "-": 333, "A": 667, "B": 667, "C": 722, "D": 722, "E": 667,
                     "I": 278, "V": 667, "X": 667},
             True: {" ": 278, ")": 333, "-": 333, "A": 722, "B": 722, "C": 722, "D": 722, "E": 667,
                    "I": 278, "V": 667, "X": 667}}


def width(text, bold, size=9):
    """The width of a text in twips."""
    return round(sum(WIDTHS_OF[bold][c] for c in text) * size * 20 / 1000)


def para(text="", mark=None, bold=False, size=None, align=None, italic=False, before=0, keep=False, after=0,
         hang=0):
    spacing = (f' w:before="{before}"' if before else "") + (f' w:after="{after}"' if after else "")
    props = (("<w:keepNext/>" if keep else "") + (f'<w:spacing{spacing}/>' if spacing else "")
             + (f'<w:ind w:left="{hang}" w:hanging="{hang}"/>' if hang else "")
             + (f'<w:jc w:val="{align}"/>' if align else ""))
    ppr = f"<w:pPr>{props}</w:pPr>" if props else ""
    return f"<w:p>{ppr}{bm(mark) if mark else ''}{run(text, bold, size, italic)}</w:p>"


def cell(width, content):
    return f'<w:tc><w:tcPr><w:tcW w:w="{width}" w:type="dxa"/></w:tcPr>{content}</w:tc>'


def row(desc="", mark=None, bold=False, a="", b="", before=0, keep=False, heading=False, lead=""):
    """A row of the balance: never split across pages; `keep` holds it on the page of the row
    below it (a heading with its first line, a line with its total), and the rows typed above
    an item row take that from it; a `heading` row is repeated at the top of every page that
    the table goes on to. The description begins with its `lead` (blanks, a letter or a
    number), and the lines it wraps to stand under its first word."""
    trpr = "<w:cantSplit/>" + ("<w:tblHeader/>" if heading else "")
    first = para(lead + desc, mark, bold, before=before, keep=keep, hang=width(lead, bold) if lead else 0)
    return (f"<w:tr><w:trPr>{trpr}</w:trPr>" + cell(WIDTHS[0], first)
            + cell(WIDTHS[1], para(a, None, bold, align="right", before=before, keep=keep))
            + cell(WIDTHS[2], para(b, None, bold, align="right", before=before, keep=keep)) + "</w:tr>")


def table(rows, widths=WIDTHS):
    grid = "".join(f'<w:gridCol w:w="{w}"/>' for w in widths)
    return (f'<w:tbl><w:tblPr><w:tblW w:w="{sum(widths)}" w:type="dxa"/><w:tblLayout w:type="fixed"/></w:tblPr>'
            f'<w:tblGrid>{grid}</w:tblGrid>\n' + "\n".join(rows) + "\n</w:tbl>")


def read_chart(name):
    items = []
    with open(os.path.join(DATA, "chart", name), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            sez, tit, sotto, prog, label, sub, tot, desc = line.rstrip("\n").split(";", 7)
            items.append((sez, tit, ROMAN.get(sotto, 0), int(prog) if prog else 0, sub, desc))
    return items


def balance_body(variant):
    """Tables of the balance sheet and income statement with every bookmark of both chart years."""
    old, new = read_chart(f"pdccee_2003_{variant}.csv"), read_chart(f"pdccee_9999_{variant}.csv")
    titles, sottos, desc_t, desc_s = {}, {}, {}, {}
    # Item 90 is the chart's mark of the year's result (Passivo A IX), not an item of the
    # civil code: the result prints on its sub-title's own row with the amounts, as the other
    # equity sub-titles do, so that sub-title has no row of items.
    result = {(sez, tit, sotto) for chart in (new, old) for sez, tit, sotto, prog, sub, desc in chart if prog == 90}
    for chart in (new, old):  # the 2003 texts win for sub-titles (the template keeps that order)
        for sez, tit, sotto, prog, sub, desc in chart:
            titles.setdefault(sez, [])
            if tit not in titles[sez]:
                titles[sez].append(tit)
            if sotto and not prog and not sub:
                desc_s[(sez, tit, sotto)] = desc
            if not sotto and not prog and not sub:
                desc_t.setdefault((sez, tit), desc)
            if sotto:
                sottos.setdefault((sez, tit), set()).add(sotto)
    # The heading of every page says "BILANCIO AL ..." already.
    # Pages break between groups: a heading keeps with the lines below it, the lines of a
    # group with its total; the last title of a section keeps with the section's totals, and
    # the income statement's last title with the result and the signature.
    out = [para("", "INIZ_BILA")]
    for sez in ("A", "P", "E"):
        # The section and the years head each page of the section.
        rows = [row(SECTION_NAMES[sez], None, True, "D_ATT", "D_PRE", keep=True, heading=True)]
        last = sorted(titles[sez])[-1]
        for tit in sorted(titles[sez]):
            rows.append(row(desc_t.get((sez, tit), "").upper(), f"{sez}{tit}000000", True, keep=True, lead=f"{tit}) "))
            subs = sorted(sottos.get((sez, tit), ()))
            for s in subs:
                roman = [k for k, v in ROMAN.items() if v == s][0]
                # The sub-title's own row takes its total, whose amounts stand 6 points lower.
                rows.append(row(desc_s.get((sez, tit, s), "").upper(), f"{sez}{tit}{s:02d}0000", before=120,
                                keep=True, lead=f"   {roman} - "))
                if (sez, tit, s) not in result:
                    rows.append(row("", f"{sez}{tit}{s:02d}0100", keep=True))
            if not subs:
                rows.append(row("", f"{sez}{tit}000100", keep=True))
            # Totale B keeps with the difference that follows it.
            rows.append(row(f"Totale {tit}", f"{sez}{tit}TOT", True, keep=tit == last or (sez, tit) == ("E", "B")))
            if sez == "E" and tit == "B":
                rows.append(row("Differenza tra valore e costi della produzione (A - B)", "DIFFPROD", True))
            if sez == "E" and tit == "E":
                rows.append(row("Risultato prima delle imposte", "ESUBTOT", True, keep=True))
                rows.append(row("", "EE000200", keep=True))
                rows.append(row("", "UTILE", True, keep=True))
        if sez != "E":
            rows.append(row("di cui esigibili entro l'esercizio successivo", f"{sez}000000000", keep=True))
            rows.append(row("di cui esigibili oltre l'esercizio successivo", f"{sez}000000001", keep=True))
            rows.append(row("TOTALE " + ("ATTIVO" if sez == "A" else "PASSIVO"), f"{sez}00000000", True))
        out.append(table(rows))
        if sez == "A":
            out.append(para())
        if sez == "P":
            out.append(para("", "FINE_PATR"))
            out.append(SECTION_BREAK_1)
    out.append(para(keep=True))
    out.append(para("", "RIMANENZE", keep=True))
    out.append(para("Il legale rappresentante", None, False, None, "right", keep=True))
    out.append(f'<w:p><w:pPr><w:keepNext/><w:jc w:val="right"/></w:pPr>{bm("E_AMMB")}</w:p>')
    out.append(f'<w:p><w:pPr><w:jc w:val="right"/></w:pPr>{bm("Q_AMMB")}</w:p>')
    out.append(para("E_BOLLO_FOOTER", None, False, 8, italic=True))
    out.append(para("", "FINE_BILA"))
    return "\n".join(out)


PAGE = '<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" w:footer="567" w:gutter="0"/>'
SECTION_BREAK_1 = ('<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rHdr1"/>'
                   f'<w:footerReference w:type="default" r:id="rFtr1"/>{PAGE}</w:sectPr></w:pPr></w:p>')
# The income statement goes on from the page where the balance sheet (with its memorandum
# accounts, which begin a page of their own) ends.
LAST_SECTION = ('<w:sectPr><w:headerReference w:type="default" r:id="rHdr2"/>'
                f'<w:footerReference w:type="default" r:id="rFtr1"/><w:type w:val="continuous"/>{PAGE}</w:sectPr>')
ONE_SECTION = ('<w:sectPr><w:headerReference w:type="default" r:id="rHdr1"/>'
               f'<w:footerReference w:type="default" r:id="rFtr1"/>{PAGE}</w:sectPr>')
PLAIN_SECTION = f"<w:sectPr>{PAGE}</w:sectPr>"


def header_xml(stamp, anno=True):
    lines = ["R_SOC", "IND_S", "Codice fiscale R_IMP - Capitale sociale C_SOC (C_VER)",
             "C.C.I.A.A. di C_CIA - R.E.A. n. N_CIA",
             "D_PAR_COOP1 V_PAR_COOP1 D_PAR_COOP2 V_PAR_COOP2 D_PAR_COOP3 V_PAR_COOP3",
             "D_PAR1 V_PAR1 D_PAR2 V_PAR2"] + (["D_ANNO V_ANNO D_PIVA V_PIVA"] if anno else [])
    body = "\n".join(para(t, None, t == "R_SOC", 9, "center") for t in lines)
    body += "\n" + para("D_BIL", None, True, 11, "center") + "\n" + para("F_BIL", None, False, 9, "center")
    if stamp:
        body += "\n" + para("Autorizzazione E_CIA n. N_AUT del D_AUT - E_AGE", None, False, 7, "center")
    # Some space between the heading and the text of the page.
    body += "\n" + para("E_BOLLO_HEADER", None, False, 7, "center", italic=True, after=120)
    return f"{HEAD}<w:hdr {NS}>\n{body}\n</w:hdr>\n"


FOOTER = f'{HEAD}<w:ftr {NS}>\n{para("C_FIS", None, False, 8, "right")}\n</w:ftr>\n'
CT_HDR = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"
CT_FTR = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"


def write(name, body, sect, headers=()):
    base = os.path.join(OUT, name, "word")
    os.makedirs(os.path.join(base, "_rels"), exist_ok=True)
    with open(os.path.join(base, "document.xml"), "w", encoding="utf-8") as f:
        f.write(f"{HEAD}<w:document {NS}><w:body>\n{body}\n{sect}\n</w:body></w:document>\n")
    rels = ['<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>',
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>']
    overrides = ['<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"/>',
                 '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>',
                 '<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>']
    for rid, part, xml in headers:
        with open(os.path.join(base, part), "w", encoding="utf-8") as f:
            f.write(xml)
        kind = "header" if part.startswith("header") else "footer"
        rels.append(f'<Relationship Id="{rid}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/{kind}" Target="{part}"/>')
        overrides.append(f'<Override PartName="/word/{part}" ContentType="{CT_HDR if kind == "header" else CT_FTR}"/>')
    with open(os.path.join(base, "_rels", "document.xml.rels"), "w", encoding="utf-8") as f:
        f.write(f'{HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n'
                + "\n".join(rels) + "\n</Relationships>\n")
    with open(os.path.join(OUT, name, "[Content_Types].xml"), "w", encoding="utf-8") as f:
        f.write(f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\n'
                '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\n'
                '<Default Extension="xml" ContentType="application/xml"/>\n' + "\n".join(overrides) + "\n</Types>\n")


def notes_body():
    out = [para("NOTA INTEGRATIVA", "INIZ_NOTA", True, 14, "center"), para()]
    for n in range(1, 21):
        out.append(para("", f"comm{n:04d}"))
    out.append(para("", "FINE_NOTA"))
    # The signature stays on one page, with the text that follows it.
    out.append(para("Il legale rappresentante", None, False, None, "right", keep=True))
    out.append(f'<w:p><w:pPr><w:keepNext/><w:jc w:val="right"/></w:pPr>{bm("E_AMMN")}</w:p>')
    out.append(f'<w:p><w:pPr><w:keepNext/><w:jc w:val="right"/></w:pPr>{bm("Q_AMMN")}</w:p>')
    return "\n".join(out)


def main():
    for name, variant in (("BILANCEE", "O"), ("BILACOMP", "A")):
        ids.reset()
        write(name, balance_body(variant), LAST_SECTION,
              [("rHdr1", "header1.xml", header_xml(True)), ("rHdr2", "header2.xml", header_xml(False)),
               ("rFtr1", "footer1.xml", FOOTER)])
    ids.reset()
    write("NOTAINTE", notes_body(), PLAIN_SECTION)
    ids.reset()
    write("SOLONOTA", notes_body() + para("E_BOLLO_FOOTER", None, False, 8, italic=True), ONE_SECTION,
          [("rHdr1", "header1.xml", header_xml(True, False)), ("rFtr1", "footer1.xml", FOOTER)])
    ids.reset()
    ordi = table(["<w:tr>" + cell(7838, para("Descrizione", None, True)) +
                  cell(1800, para("Importo", "INIZ_ORDI", True, align="right")) + "</w:tr>"], (7838, 1800))
    write("BILANORD", para("CONTI D'ORDINE", None, True, 12, "center") + para() + ordi + para(), PLAIN_SECTION)


if __name__ == "__main__":
    main()
