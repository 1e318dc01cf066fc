// The endnotes of a document laid out as text at its end: see Document::endnotesAsText.
#include "platform/doc/Document.h"
#include "platform/doc/DocumentImpl.h"
#include "platform/doc/OoXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fer::doc {

using ox::is;
using pugi::xml_node;

namespace {

const char* const kEndnotesRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";

std::string roman(int n) {
    static const std::pair<int, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                         {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                         {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                         {1, "i"}};
    std::string out;
    for (const auto& [value, text] : digits)
        for (; n >= value; n -= value) out += text;
    return out;
}

// A mark stays short whatever numbering the document asks for: at most kMaxMarkChars
// characters. Each format shows the numbers up to its largest within that length (roman
// numerals to 3999, the letters to 16 repeated "z", digits every whole number); the first
// number is brought within 1 and the largest less the notes after it, so that the notes of
// the document keep their format and their order; a document with more notes than the
// format shows numbers the rest in digits.
constexpr size_t kMaxMarkChars = 16;

long long largestMark(const std::string& format) {
    if (format == "lowerRoman" || format == "upperRoman") return 3999;
    if (format == "lowerLetter" || format == "upperLetter") return 26LL * kMaxMarkChars;
    return std::numeric_limits<int>::max();
}

// The mark of the n-th note in the document's numbering format (Word's names); a format
// this layer does not know, or a number past the format's largest, is written in digits.
std::string markOf(long long n, const std::string& format) {
    if (n < 1 || n > largestMark(format)) return std::to_string(n);
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    if (format == "lowerRoman") return roman(int(n));
    if (format == "upperRoman") return upper(roman(int(n)));
    if (format == "lowerLetter" || format == "upperLetter") {
        // a ... z, aa ... zz, aaa ...
        const std::string letters(size_t((n - 1) / 26 + 1), char('a' + (n - 1) % 26));
        return format == "upperLetter" ? upper(letters) : letters;
    }
    return std::to_string(n);
}

// A run's text node replacing `node` (a reference or a note's own mark), superscript unless
// the run's properties place it otherwise.
void becomeMark(xml_node node, const std::string& mark) {
    xml_node run = node.parent();
    xml_node t = run.insert_child_before("w:t", node);
    t.text().set(mark.c_str());
    run.remove_child(node);
    if (!ox::rPr(run).child("w:vertAlign")) ox::setVal(ox::rPr(run), "w:vertAlign", "superscript");
}

} // namespace

int Document::endnotesAsText() {
    std::string part;
    for (xml_node r : d->docRels().children("Relationship"))
        if (std::strcmp(r.attribute("Type").value(), kEndnotesRel) == 0) part = d->relTarget(r.attribute("Id").value());
    if (part.empty() || !d->hasPart(part)) return 0;
    xml_node notes = d->xml(part).child("w:endnotes");
    const pugi::xpath_node_set refs = d->body().select_nodes(".//w:endnoteReference");
    if (refs.empty()) return 0;

    // The numbering: the last section's, else the document's settings, else Word's default.
    std::string format = "lowerRoman";
    long long start = 1;
    auto numbering = [&](xml_node pr) {
        if (xml_node f = pr.child("w:numFmt")) format = f.attribute("w:val").value();
        if (xml_node s = pr.child("w:numStart")) start = s.attribute("w:val").as_llong(1);
    };
    const std::string settings = [&] {
        for (xml_node r : d->docRels().children("Relationship"))
            if (std::strstr(r.attribute("Type").value(), "/relationships/settings"))
                return d->relTarget(r.attribute("Id").value());
        return std::string();
    }();
    if (!settings.empty() && d->hasPart(settings))
        numbering(d->xml(settings).child("w:settings").child("w:endnotePr"));
    numbering(d->sections().back().child("w:endnotePr"));

    // The notes in the order the text first refers to them.
    std::vector<xml_node> order;
    {
        std::set<std::string> seen;
        for (const pugi::xpath_node& x : refs) {
            const std::string id = x.node().attribute("w:id").value();
            const xml_node note = notes.find_child_by_attribute("w:endnote", "w:id", id.c_str());
            if (note && seen.insert(id).second) order.push_back(note);
        }
    }
    // The first number within what the format shows (see kMaxMarkChars).
    const long long notesAfter = (long long)(order.size()) - 1;
    start = std::max(1LL, std::min(start, largestMark(format) - notesAfter));

    // The references become the marks, each note numbered where the text first refers to it.
    std::map<std::string, std::string> marks; // note id → mark
    for (size_t i = 0; i < order.size(); ++i)
        marks[order[i].attribute("w:id").value()] = markOf(start + (long long)(i), format);
    for (const pugi::xpath_node& x : refs) {
        xml_node ref = x.node();
        const std::string id = ref.attribute("w:id").value();
        // A mark of the author's own follows the reference in the text.
        if (ref.attribute("w:customMarkFollows").as_bool() || !marks.count(id)) {
            ref.parent().remove_child(ref);
            continue;
        }
        becomeMark(ref, marks[id]);
    }
    if (order.empty()) return 0;

    // After the last paragraph: a short rule, then the notes, as the word processor prints them.
    xml_node body = d->body();
    xml_node end = body.child("w:sectPr");
    xml_node rule = end ? body.insert_child_before("w:p", end) : body.append_child("w:p");
    ox::pProp(rule, "w:keepNext");
    xml_node top = ox::pProp(rule, "w:pBdr").append_child("w:top");
    ox::attr(top, "w:val", "single");
    ox::attr(top, "w:sz", "4");
    ox::attr(top, "w:space", "1");
    ox::attr(top, "w:color", "auto");
    xml_node spacing = ox::pProp(rule, "w:spacing");
    ox::attr(spacing, "w:before", "240");
    ox::attr(spacing, "w:after", "0");
    ox::attr(ox::pProp(rule, "w:ind"), "w:right", std::to_string(std::max(0, d->textWidth() - 2880)));

    const std::string noteRels =
        part.substr(0, part.rfind('/') + 1) + "_rels/" + part.substr(part.rfind('/') + 1) + ".rels";
    std::map<std::string, std::string> relIds; // the notes' relationship → the text's
    for (xml_node note : order) {
        const std::string& mark = marks[note.attribute("w:id").value()];
        bool marked = false;
        for (xml_node n = note.first_child(); n; n = n.next_sibling()) {
            if (!is(n, "w:p") && !is(n, "w:tbl")) continue;
            xml_node copy = end ? body.insert_copy_before(n, end) : body.append_copy(n);
            for (const pugi::xpath_node& x : copy.select_nodes(".//w:endnoteRef")) {
                becomeMark(x.node(), mark);
                marked = true;
            }
            // Bookmarks of a note would take ids of the text's own.
            std::vector<xml_node> gone;
            for (const pugi::xpath_node& x : copy.select_nodes(".//w:bookmarkStart | .//w:bookmarkEnd"))
                gone.push_back(x.node());
            for (xml_node g : gone) g.parent().remove_child(g);
            // Images and links of the note: the same parts, related from the text.
            for (const pugi::xpath_node& x : copy.select_nodes(".//*[@r:id or @r:embed or @r:link or @r:pict]"))
                for (pugi::xml_attribute a : x.node().attributes()) {
                    if (std::strncmp(a.name(), "r:", 2) != 0) continue;
                    const std::string old = a.value();
                    if (!relIds.count(old)) {
                        if (!d->hasPart(noteRels)) continue;
                        const xml_node rel = d->xml(noteRels).child("Relationships")
                                                 .find_child_by_attribute("Relationship", "Id", old.c_str());
                        if (!rel) continue;
                        xml_node r = d->docRels().append_copy(rel);
                        ox::attr(r, "Id", ox::rid(d->docRels()));
                        relIds[old] = r.attribute("Id").value();
                    }
                    a.set_value(relIds[old].c_str());
                }
            // A note without a mark of its own starts with its number.
            if (!marked && is(copy, "w:p")) {
                xml_node after = copy.child("w:pPr");
                xml_node space = after ? copy.insert_child_after("w:r", after) : copy.prepend_child("w:r");
                xml_node t = space.append_child("w:t");
                t.append_attribute("xml:space") = "preserve";
                t.text().set(" ");
                xml_node number = copy.insert_child_before("w:r", space);
                ox::setVal(ox::rPr(number), "w:vertAlign", "superscript");
                number.append_child("w:t").text().set(mark.c_str());
                marked = true;
            }
        }
        notes.remove_child(note);
    }
    return int(order.size());
}

} // namespace fer::doc
