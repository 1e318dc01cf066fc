#!/usr/bin/env python3
"""Writes the taxonomy files of Ferlano from the CEE chart files of data/chart.

    python3 data/tools/tassonomia.py

  data/taxonomy/tasson.agg              release 2011-01-04 (program folder)
  data/taxonomy/pdctas.def              links of the post-reform charts to 2011-01-04
  data/sample/tasson-2009-02-16.agg     release 2009-02-16 (sample common database)
  data/sample/pdctas-2009-02-16.def     links of the post-reform charts to 2009-02-16

The element trees follow the balance-sheet and income-statement schemes of arts. 2424,
2425 and 2435-bis of the civil code as the chart files lay them out: one element per
chart item, named in the taxonomy's way (the words of the item and of the groups above
it, without articles and prepositions, each capitalised; a description is read up to
", con ..." or ", anche ..."), a header and a total for each group, the memorandum accounts
by hand. Tree 'P' holds the reported elements, tree 'C' the totals with the sign of each
addend. Both releases name their elements alike, so that every link of the old release
finds its counterpart in the new one.

The names follow those that published instances use:
- a title, or a sub-title of the assets, is totalled as "Totale" and its name
  (TotaleCrediti); a numbered item with sub-items, and a sub-title of the equity, as its
  name, "Totale" and its own words (CostiProduzionePersonaleTotaleCostiPersonale);
- the equity's elements carry "PatrimonioNetto" (PatrimonioNettoCapitale), the accruals
  "Attivo" or "Passivo" (AttivoRateiRisconti);
- a receivable or payable item (the items of C II and D, and the receivables of B III) is
  reported by maturity: "...EsigibiliEntroEsercizioSuccessivo" and
  "...EsigibiliOltreEsercizioSuccessivo" below its header, beside its total, to which the
  item is linked;
- C 15, C 17, E 20 and E 21 are totals of their sub-items, of which the chart's item feeds
  "...Altri"; the taxes of the year (22) and the result (23) follow the result before
  taxes, RisultatoPrimaImposte, outside the extraordinary items; the result of the income
  statement is UtilePerditaEsercizio, that of the balance sheet
  PatrimonioNettoUtilePerditaEsercizio;
- the receivables from shareholders (A) are the part already called, which the chart's
  sub-item feeds, and the part still to be called (...ParteDaRichiamare), which the accounts
  on the item itself feed; their total adds both;
- the abridged chart's gross value of the fixed assets (B I 1, B II 1) is a leaf beside its
  depreciation and write-downs, which the total subtracts.
The abridged chart's balance-sheet items are linked to the elements of the compact balance
sheet ("S"), its income-statement items to the abridged ones ("A").
"""
import os
import re
import unicodedata

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
ROMAN = {'I': 1, 'II': 2, 'III': 3, 'IV': 4, 'V': 5, 'VI': 6, 'VII': 7, 'VIII': 8, 'IX': 9, 'X': 10}
STOP = set('''di e ed per il lo la i gli le l del dello della dei degli delle dell da dal dallo dalla dai dagli
dalle dall in nel nello nella nei negli nelle nell a al allo alla ai agli alle all che o su sul sullo
sulla sui sugli sulle sull un una uno anche quelli quelle quella quello cui n'''.split())
CUT = (':', ', con ', ', anche ')

# The own words of a group that its total names otherwise.
SHORT = {'AltreRiserveDistintamenteIndicate': 'AltreRiserve', 'Personale': 'CostiPersonale'}
# Income-statement items reported as the total of their sub-items (the chart's item feeds "Altri").
WITH_OTHERS = {('C', 15), ('C', 17), ('E', 20), ('E', 21)}
# Groups that report a part of their own beside the parts their sub-items name: the accounts
# on the group's item feed that part (the receivables from shareholders not yet called, beside
# the part already called), and the group's total adds both.
OWN_PART = {'CreditiVersoSociVersamentiAncoraDovuti': 'ParteDaRichiamare'}
# Elements added to a release after its first issue: they keep the ids of the elements before
# them, and take ids after the release's last one (their order puts them in their place).
LATER = {'CreditiVersoSociVersamentiAncoraDovutiParteDaRichiamare'}
TAXES, RESULT = 22, 23

MEMORANDUM = [  # (depth, name, group) ; a group gets its "Totale" element after its children
    (0, 'ContiOrdine', True),
    (1, 'ContiOrdineRischiAssuntiImpresa', True),
    (2, 'ContiOrdineRischiAssuntiImpresaFideiussioni', False),
    (2, 'ContiOrdineRischiAssuntiImpresaAvalli', False),
    (2, 'ContiOrdineRischiAssuntiImpresaAltreGaranziePersonali', False),
    (2, 'ContiOrdineRischiAssuntiImpresaGaranzieReali', False),
    (2, 'ContiOrdineRischiAssuntiImpresaAltriRischi', False),
    (1, 'ContiOrdineImpegniAssuntiImpresa', False),
    (1, 'ContiOrdineBeniTerziPressoImpresa', True),
    (2, 'ContiOrdineBeniTerziPressoImpresaMerciContoLavorazione', False),
    (2, 'ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato', False),
    (2, 'ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloLocazioneFinanziaria', False),
    (2, 'ContiOrdineBeniTerziPressoImpresaAltro', False),
    (1, 'ContiOrdineAltriContiOrdine', False),
]


def words(text):
    for cut in CUT:
        text = text.split(cut)[0]
    text = unicodedata.normalize('NFKD', text)
    text = ''.join(c for c in text if not unicodedata.combining(c))
    out = []
    for w in re.split(r"[^A-Za-z0-9]+", text):
        if not w or w.lower() in STOP or w.isdigit():
            continue
        out.append(w[0].upper() + w[1:].lower())
    return ''.join(out)


class Item:
    def __init__(self, f):
        self.sez = {'A': 1, 'P': 2, 'E': 3}[f[0]]
        self.tit = f[1]
        self.sot = ROMAN[f[2]] if f[2] else 0
        self.prog = int(f[3]) if f[3] else 0
        self.sub = ord(f[5]) - 96 if f[5] else 0
        self.group = f[6] == 'S'
        self.desc = f[7]
        self.own = words(self.desc)
        self.children = []
        self.parent = None
        self.same = None  # the group whose element the item shares

    def key(self):
        return (self.sez, self.tit, self.sot, self.prog, self.sub)


def chart(abbr):
    items = []
    with open(os.path.join(TOP, 'data', 'chart', 'pdccee_9999_%s.csv' % abbr), encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            p = line.split(';')
            items.append(Item(p[:7] + [';'.join(p[7:])]))
    by = {it.key(): it for it in items}
    for it in items:
        s, t, so, pr, sb = it.key()
        cands = []
        if sb:
            cands.append((s, t, so, pr, 0))
        if pr:
            cands.append((s, t, so, 0, 0))
        if so or pr or sb:
            cands.append((s, t, 0, 0, 0))
        for c in cands:
            if c in by and c != it.key():
                it.parent = by[c]
                it.parent.children.append(it)
                break
    for it in items:
        if it.sez == 3 and it.tit == 'E' and it.prog in (TAXES, RESULT) and not it.sub:
            # the taxes and the result stand after the result before taxes
            it.parent.children.remove(it)
            it.parent = None
        elif it.group and it.own == 'ValoreLordo':
            # the gross value is a leaf beside its depreciation and write-downs
            at = it.parent.children.index(it) + 1
            it.parent.children[at:at] = it.children
            for ch in it.children:
                ch.parent = it.parent
            it.children, it.group = [], False
        elif it.group and len(it.children) == 1 and it.children[0].own == it.own:
            # a group of one item of its own name is that item (P A IX and its 90)
            it.children[0].same = it
            it.children, it.group = [], False
    for it in items:  # names: from the sub-title group down (the equity's from its title), or from the title
        chain = []
        x = it
        while x:
            chain.insert(0, x)
            x = x.parent
        if it.sot and len(chain) > 1 and chain[0].sot == 0 and not (it.sez == 2 and it.tit == 'A'):
            chain = chain[1:]
        it.name = ''.join(x.own for x in chain)
        it.top = it.prog == 0 and len(chain) == 1
    seen = {}
    for it in items:
        seen.setdefault(it.name, set()).add(it.sez)
    for it in items:  # a name of both balance-sheet sections says which one it is
        if len(seen[it.name]) > 1:
            it.name = {1: 'Attivo', 2: 'Passivo', 3: ''}[it.sez] + it.name
    return items


def total_name(it):
    """The total of a group or of a receivable by maturity."""
    if it.top:
        return 'Totale' + it.name
    short = SHORT.get(it.own, it.own)
    if it.own.startswith('Verso'):
        short = 'Crediti' + short
    return it.name + 'Totale' + short


class Tree:
    def __init__(self, tb, tc):
        self.tb, self.tc = tb, tc
        self.nodes = []   # (local index, parent local index or None, name)
        self.links = {}   # item key -> local index
        self.totals = []  # (total name, [(addend name, sign)])

    def add(self, parent, name):
        self.nodes.append((len(self.nodes), parent, name))
        return len(self.nodes) - 1


def minus(name, within, tc):
    """Whether an addend is subtracted in the total of the group `within` (tree of kind `tc`)."""
    own = name[len('Totale'):] if name.startswith('Totale') else name
    if own.startswith(within):
        own = own[len(within):]
    if tc == 'P':
        return re.match(r'(Ammortament|Svalutazion)', own) is not None
    if within == 'RettificheValoreAttivitaFinanziarie':
        return own.startswith('Svalutazioni')
    if within == 'ProventiOneriFinanziari':
        return own.startswith('Interessi')
    if within == 'ProventiOneriStraordinari':
        return own.startswith('Oneri')
    if within.startswith('ImposteReddito'):
        return own.startswith('ImposteAnticipate')
    return False


SPLIT = ('EsigibiliEntroEsercizioSuccessivo', 'EsigibiliOltreEsercizioSuccessivo')


def split(it, variant):
    """Whether the amounts of an item are reported apart, due within and beyond the next year:
    the receivables of the current assets (C II) and of the financial fixed assets (B III 2 of
    the ordinary chart, B III 1 of the abridged one) and the payables (D)."""
    if it.group:
        return False
    if it.sez == 1 and it.tit == 'C' and it.sot == 2:
        return True
    if it.sez == 2 and it.tit == 'D':
        return True
    return it.sez == 1 and it.tit == 'B' and it.sot == 3 and it.prog == (2 if variant == 'O' else 1)


def statement_tree(tb, tc, items, sections, tops):
    tree = Tree(tb, tc)
    variant = 'O' if tb == 'O' else 'A'  # the "S" tree is the abridged chart's compact balance sheet

    def group_of(parent, it, enclosing, leaves):
        """A header, its leaves (name, link) and its total."""
        head = tree.add(parent, it.name)
        addends = []
        for leaf, item in leaves(head, addends):
            if item is not None:
                tree.links[item.key()] = leaf
        total = total_name(it)
        tree.links.setdefault(it.key(), tree.add(head, total))
        tree.totals.append((total, [(n, -1 if minus(n, it.name, tc) else 1) for n in addends]))
        enclosing.append(total)

    def place(it, parent, enclosing):
        if it.group:
            def members(head, addends):
                for ch in it.children:
                    place(ch, head, addends)
                if it.name in OWN_PART:
                    own = it.name + OWN_PART[it.name]
                    addends.append(own)
                    return [(tree.add(head, own), it)]
                return []
            group_of(parent, it, enclosing, members)
        elif split(it, variant):
            def maturities(head, addends):
                for tail in SPLIT:
                    tree.add(head, it.name + tail)
                    addends.append(it.name + tail)
                return []
            group_of(parent, it, enclosing, maturities)
        elif it.sez == 3 and (it.tit, it.prog) in WITH_OTHERS:
            def others(head, addends):
                addends.append(it.name + 'Altri')
                return [(tree.add(head, it.name + 'Altri'), it)]
            group_of(parent, it, enclosing, others)
        else:
            tree.links[it.key()] = tree.add(parent, it.name)
            enclosing.append(it.name)

    for sez, top in zip(sections, tops):
        root = tree.add(None, top)
        section_totals = []
        for it in items:
            if it.sez == sez and it.parent is None and not (sez == 3 and it.prog in (TAXES, RESULT)):
                place(it, root, section_totals)
        if sez == 1:
            tree.add(root, 'TotaleAttivo')
            tree.totals.append(('TotaleAttivo', [(n, 1) for n in section_totals]))
        elif sez == 2:
            tree.add(root, 'TotalePassivo')
            tree.totals.append(('TotalePassivo', [(n, 1) for n in section_totals]))
        else:
            # A - B; then the financial items, the adjustments and the extraordinary items;
            # then the taxes of the year, and the result.
            value, costs = section_totals[0], section_totals[1]
            tree.add(root, 'DifferenzaValoreCostiProduzione')
            tree.totals.append(('DifferenzaValoreCostiProduzione', [(value, 1), (costs, -1)]))
            tree.add(root, 'RisultatoPrimaImposte')
            tree.totals.append(('RisultatoPrimaImposte', [('DifferenzaValoreCostiProduzione', 1)] +
                                [(n, 1) for n in section_totals[2:]]))
            taxes = []
            for it in items:
                if it.sez == 3 and it.prog == TAXES and it.parent is None:
                    place(it, root, taxes)
            result = next(it for it in items if it.sez == 3 and it.prog == RESULT)
            tree.links[result.key()] = tree.add(root, 'UtilePerditaEsercizio')
            tree.totals.append(('UtilePerditaEsercizio', [('RisultatoPrimaImposte', 1)] + [(n, -1) for n in taxes]))
    for it in items:  # an item that shares its group's element
        if it.same is not None and it.same.key() in tree.links:
            tree.links[it.key()] = tree.links[it.same.key()]
    return tree


def memorandum_tree(tb):
    tree = Tree(tb, 'O')
    stack = []
    groups = []
    for depth, name, group in MEMORANDUM:
        while len(stack) > depth:
            close(tree, stack.pop(), groups)
        idx = tree.add(stack[-1][0] if stack else None, name)
        if stack:
            stack[-1][2].append('Totale' + name if group else name)
        if group:
            stack.append((idx, name, []))
    while stack:
        close(tree, stack.pop(), groups)
    return tree


def close(tree, entry, groups):
    idx, name, addends = entry
    total = 'Totale' + name
    tree.add(idx, total)
    tree.totals.append((total, [(a, 1) for a in addends]))


def release(date, first_id):
    charts = {'O': chart('O'), 'A': chart('A')}
    trees = [
        statement_tree('O', 'P', charts['O'], [1, 2], ['StatoPatrimonialeAttivo', 'StatoPatrimonialePassivo']),
        statement_tree('O', 'E', charts['O'], [3], ['ContoEconomico']),
        memorandum_tree('O'),
        # The abridged form's export reads the "S" and "A" trees together and finds an element
        # by name at its smallest id: the compact balance sheet, which the links name, comes
        # first, so that the split maturities and the totals reach the same tree as the links.
        statement_tree('S', 'P', charts['A'], [1, 2], ['StatoPatrimonialeAttivo', 'StatoPatrimonialePassivo']),
        statement_tree('A', 'P', charts['A'], [1, 2], ['StatoPatrimonialeAttivo', 'StatoPatrimonialePassivo']),
        statement_tree('A', 'E', charts['A'], [3], ['ContoEconomico']),
        memorandum_tree('A'),
    ]
    lines, ids, nid, ordine = [], {}, first_id, 0
    later = []  # the lines of the later elements, without their ids

    def add_line(tb, tc, kind, name, parent_of_line, sign):
        nonlocal nid, ordine
        assert parent_of_line is not None, name  # a later element is never a parent
        if name in LATER:
            later.append((date, kind, tb, tc, name, ordine + 5, parent_of_line, sign))
            return None
        ordine += 10
        lines.append((nid, date, kind, tb, tc, name, ordine, parent_of_line, sign))
        nid += 1
        return nid - 1

    for t in trees:
        base = {}
        for local, parent, name in t.nodes:
            base[local] = add_line(t.tb, t.tc, 'P', name, base[parent] if parent is not None else 0, 1)
            ids[(t.tb, t.tc, local)] = base[local]
        t.ids = base
    for t in trees:  # the totals trees: each total with its addends below it
        placed = {}
        parent_of = {}
        for total, addends in t.totals:
            for n, _ in addends:
                parent_of[n] = total
        order = [tot for tot, _ in t.totals]
        # parents before children: a total whose own parent total comes later is placed later
        done = set()
        def put(total):
            if total in done:
                return
            up = parent_of.get(total)
            if up is not None:
                put(up)
            sign = next((s for tot, adds in t.totals for n, s in adds if n == total and tot == up), 1)
            placed[total] = add_line(t.tb, t.tc, 'C', total, placed.get(up, 0), sign)
            done.add(total)
            for n, s in dict(t.totals)[total]:
                if n in dict(t.totals):
                    continue
                add_line(t.tb, t.tc, 'C', n, placed[total], s)
        for total in order:
            put(total)
    for line in later:
        lines.append((nid,) + line)
        nid += 1
    for t in trees:  # the ids of the later elements in their trees
        for local, _, name in t.nodes:
            if t.ids[local] is None:
                t.ids[local] = next(l[0] for l in lines if l[2] == 'P' and l[3] == t.tb and l[4] == t.tc and l[5] == name)
    # The abridged chart's balance-sheet items feed the elements of the compact balance sheet
    # ("S"): the abridged form reads them beside its own ("A" and "S"), the compact form reads
    # nothing else, so one link serves the years of both forms.
    links = []
    for abbr, (tp, te) in (('O', (trees[0], trees[1])), ('A', (trees[3], trees[5]))):
        for it in charts[abbr]:
            t = tp if it.sez < 3 else te
            links.append((date, 9999, abbr, it.sez, it.tit, it.sot, it.prog, it.sub, t.ids[t.links[it.key()]], '+'))
    return lines, links, trees


def write(path, rows):
    with open(os.path.join(TOP, path), 'w', encoding='utf-8', newline='\n') as f:
        for r in rows:
            f.write(''.join('%s,' % v for v in r) + '\n')


def main():
    l09, k09, _ = release('16/02/2009', 1)
    l11, k11, _ = release('04/01/2011', 20001)
    for lines in (l09, l11):
        names = {}
        for r in lines:
            assert len(r[5]) <= 150, r
            if r[2] == 'P':
                assert (r[3], r[4], r[5]) not in names, r
                names[(r[3], r[4], r[5])] = r[0]
    write('data/taxonomy/tasson.agg', l11)
    write('data/taxonomy/pdctas.def', k11)
    write('data/sample/tasson-2009-02-16.agg', l09)
    write('data/sample/pdctas-2009-02-16.def', k09)


if __name__ == '__main__':
    main()
