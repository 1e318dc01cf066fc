// Another document's body inserted at the selection, with what it needs of its package:
// styles the target lacks (its own, matched by id or name, win), numbering definitions
// (renumbered), related parts such as images (renamed when the name is taken), its bookmarks
// (fresh ids; a name the target already has is left to the target, as Word does), and the
// footnotes, endnotes and comments that the text refers to (in the target's parts, made when
// it has none; see the numbering below).
#include "platform/doc/Document.h"
#include "platform/doc/DocumentImpl.h"
#include "platform/doc/OoXml.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fer::doc {

using ox::is;
using pugi::xml_node;

namespace {

std::string partOfTarget(const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string t = "word/" + target;
    // "word/../x" → "x"
    for (size_t at; (at = t.find("/../")) != std::string::npos;) {
        const size_t prev = t.rfind('/', at == 0 ? 0 : at - 1);
        t.erase(prev == std::string::npos ? 0 : prev + 1, at + 4 - (prev == std::string::npos ? 0 : prev + 1));
    }
    return t;
}

pugi::xml_document parse(const Package& pkg, const std::string& name) {
    pugi::xml_document doc;
    if (pkg.has(name)) {
        const std::string& s = pkg.part(name);
        doc.load_buffer(s.data(), s.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    }
    return doc;
}

// The rels part of a part ("word/x.xml" → "word/_rels/x.xml.rels").
std::string relsOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// The part that the first relationship of a type names; empty when there is none.
std::string partOfType(xml_node rels, const std::string& type) {
    for (xml_node r : rels.children("Relationship"))
        if (type == r.attribute("Type").value() &&
            std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
            return partOfTarget(r.attribute("Target").value());
    return std::string();
}

const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Notes and comments: their part, its root and items, the elements of the text that carry
// an item's id.
struct NoteKind {
    const char* name; // the part's name in word/ and its relationship type
    const char* root;
    const char* item;
    const char* refs;
    bool comment;
};
const NoteKind kNoteKinds[] = {
    {"footnotes", "w:footnotes", "w:footnote", ".//w:footnoteReference", false},
    {"endnotes", "w:endnotes", "w:endnote", ".//w:endnoteReference", false},
    {"comments", "w:comments", "w:comment",
     ".//w:commentRangeStart | .//w:commentRangeEnd | .//w:commentReference", true},
};
const NoteKind& kComments = kNoteKinds[2];

// The notes of one kind that the inserted text refers to, renumbered for the target.
struct CarriedNotes {
    const NoteKind* kind;
    std::string srcPart, part; // the source's part and the target's
    xml_node items;            // holder of the copies
};

} // namespace

void Selection::insertFile(const QString& path) {
    const Package src = Package::load(path);
    pugi::xml_document srcDoc = parse(src, "word/document.xml");
    pugi::xml_document srcStyles = parse(src, "word/styles.xml");
    pugi::xml_document srcNumbering = parse(src, "word/numbering.xml");
    pugi::xml_document srcRels = parse(src, "word/_rels/document.xml.rels");
    pugi::xml_document srcTypes = parse(src, "[Content_Types].xml");

    // The blocks, copied into a holder where they are adjusted before they go in.
    pugi::xml_document holder;
    xml_node box = holder.append_child("box");
    for (xml_node n = srcDoc.child("w:document").child("w:body").first_child(); n; n = n.next_sibling())
        if (!is(n, "w:sectPr")) box.append_copy(n);
    // Section breaks inside the inserted text keep their layout but not the other package's
    // headers and footers.
    for (const pugi::xpath_node& x : box.select_nodes(".//w:sectPr/w:headerReference | .//w:sectPr/w:footerReference"))
        x.node().parent().remove_child(x.node());

    // Bookmarks.
    {
        std::map<std::string, int> ids;
        std::set<std::string> dropped;
        for (const pugi::xpath_node& x : box.select_nodes(".//w:bookmarkStart")) {
            xml_node b = x.node();
            const QString name = QString::fromUtf8(b.attribute("w:name").value());
            const std::string old = b.attribute("w:id").value();
            if (d->findBookmark(name)) {
                dropped.insert(old);
                continue;
            }
            ids[old] = d->nextBookmarkId();
        }
        std::vector<xml_node> gone;
        for (const pugi::xpath_node& x : box.select_nodes(".//w:bookmarkStart | .//w:bookmarkEnd")) {
            xml_node b = x.node();
            const std::string old = b.attribute("w:id").value();
            if (dropped.count(old) || !ids.count(old)) gone.push_back(b);
            else ox::attr(b, "w:id", std::to_string(ids[old]));
        }
        for (xml_node b : gone) b.parent().remove_child(b);
    }

    // Footnotes, endnotes and comments referred to, copied. The word processor reads the
    // notes of a part in sequence and takes a comment and a note of one number for one
    // another: a note whose id a separator or a comment has, or a gap in a part's ids, prints
    // without its words or with another's. So a footnote or endnote takes the id after the
    // last of its part, separators included, one after the other in the order of the text,
    // and comments stand above every note (the target's own are moved up when the new notes
    // reach them). The copies go in once their styles and relationships are carried.
    std::vector<CarriedNotes> carried;
    auto partOf = [&](const NoteKind& k) {
        const std::string part = partOfType(d->docRels(), kRelBase + k.name);
        return !part.empty() && d->hasPart(part) ? part : std::string();
    };
    // The largest id of the target's notes (or comments) and of those carried, -1 when none.
    auto lastId = [&](bool comments) {
        int last = -1;
        for (const NoteKind& k : kNoteKinds) {
            if (k.comment != comments) continue;
            if (const std::string part = partOf(k); !part.empty())
                for (xml_node n : d->xml(part).child(k.root).children(k.item))
                    last = std::max(last, n.attribute("w:id").as_int());
            for (const CarriedNotes& c : carried)
                if (c.kind == &k)
                    for (xml_node n : c.items.children(k.item))
                        last = std::max(last, n.attribute("w:id").as_int());
        }
        return last;
    };
    // The target's comments, when the notes carried so far reach one of them, move above
    // the notes (renumbered in their order).
    auto moveComments = [&] {
        const NoteKind& k = kComments;
        const std::string part = partOf(k);
        if (part.empty()) return;
        const int notesTop = lastId(false);
        xml_node root = d->xml(part).child(k.root);
        bool reached = false;
        for (xml_node n : root.children(k.item))
            reached = reached || n.attribute("w:id").as_int() <= notesTop;
        if (!reached) return;
        std::map<std::string, std::string> ids;
        int next = notesTop + 1;
        for (xml_node n : root.children(k.item)) {
            const std::string id = std::to_string(next++);
            ids[n.attribute("w:id").value()] = id;
            ox::attr(n, "w:id", id);
        }
        std::vector<std::string> stories{"word/document.xml"};
        for (Story st : {Story::Header, Story::Footer})
            for (const std::string& s : d->storyParts(st))
                stories.push_back(s);
        for (const NoteKind& notes : kNoteKinds)
            if (const std::string p = partOf(notes); !notes.comment && !p.empty()) stories.push_back(p);
        for (const std::string& s : stories)
            for (const pugi::xpath_node& x : d->xml(s).select_nodes(k.refs))
                if (auto it = ids.find(x.node().attribute("w:id").value()); it != ids.end())
                    ox::attr(x.node(), "w:id", it->second);
    };
    for (const NoteKind& k : kNoteKinds) {
        if (k.comment) moveComments();
        const std::string type = kRelBase + k.name;
        const std::string srcPart = partOfType(srcRels.child("Relationships"), type);
        const pugi::xpath_node_set refs = box.select_nodes(k.refs);
        if (srcPart.empty() || !src.has(srcPart) || refs.empty()) continue;
        const pugi::xml_document srcNotes = parse(src, srcPart);
        const xml_node srcRoot = srcNotes.child(k.root);
        std::string part = partOfType(d->docRels(), type);
        if (part.empty() || !d->hasPart(part)) {
            part = std::string("word/") + k.name + ".xml";
            for (int n = 1; d->hasPart(part); ++n)
                part = std::string("word/") + k.name + std::to_string(n) + ".xml";
            xml_node root = d->xml(part).append_child(k.root);
            for (pugi::xml_attribute a : srcRoot.attributes())
                root.append_attribute(a.name()) = a.value();
            // The separators that a word processor expects before the notes.
            for (xml_node n : srcRoot.children(k.item))
                if (n.attribute("w:type")) root.append_copy(n);
            d->addOverride(part,
                           (std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") +
                            k.name + "+xml")
                               .c_str());
            d->addRel(type.c_str(), part.substr(5));
        }
        int next = 0;
        for (xml_node n : d->xml(part).child(k.root).children(k.item))
            next = std::max(next, n.attribute("w:id").as_int() + 1);
        if (k.comment) next = std::max(next, lastId(false) + 1);
        CarriedNotes c{&k, srcPart, part, holder.append_child("notes")};
        std::map<std::string, std::string> ids;
        for (const pugi::xpath_node& x : refs) {
            const std::string old = x.node().attribute("w:id").value();
            if (!ids.count(old)) {
                const xml_node item = srcRoot.find_child_by_attribute(k.item, "w:id", old.c_str());
                if (!item) continue;
                ox::attr(c.items.append_copy(item), "w:id", std::to_string(next));
                ids[old] = std::to_string(next++);
            }
            ox::attr(x.node(), "w:id", ids[old]);
        }
        // A bookmark inside a note would need an id of the target's main text: left out.
        std::vector<xml_node> marks;
        for (const pugi::xpath_node& x : c.items.select_nodes(".//w:bookmarkStart | .//w:bookmarkEnd"))
            marks.push_back(x.node());
        for (xml_node m : marks)
            m.parent().remove_child(m);
        carried.push_back(c);
    }

    // Numbering: every list of the inserted text gets definitions of its own.
    std::map<std::string, std::string> numMap;
    auto mapNum = [&](const std::string& old) -> std::string {
        if (old.empty() || old == "0") return old;
        if (auto it = numMap.find(old); it != numMap.end()) return it->second;
        xml_node srcNum = srcNumbering.child("w:numbering").find_child_by_attribute("w:num", "w:numId", old.c_str());
        if (!srcNum) return old;
        pugi::xml_document& numbering = d->xml("word/numbering.xml");
        xml_node root = numbering.child("w:numbering");
        if (!root) {
            root = numbering.append_child("w:numbering");
            for (pugi::xml_attribute a : d->xml("word/document.xml").child("w:document").attributes())
                root.append_attribute(a.name()) = a.value();
            d->addOverride("word/numbering.xml",
                           "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
            d->addRel("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering", "numbering.xml");
        }
        int maxNum = 0, maxAbs = -1;
        for (xml_node n : root.children("w:num")) maxNum = std::max(maxNum, n.attribute("w:numId").as_int());
        for (xml_node a : root.children("w:abstractNum")) maxAbs = std::max(maxAbs, a.attribute("w:abstractNumId").as_int());
        const std::string absOld = srcNum.child("w:abstractNumId").attribute("w:val").value();
        xml_node srcAbs = srcNumbering.child("w:numbering").find_child_by_attribute("w:abstractNum", "w:abstractNumId",
                                                                                   absOld.c_str());
        const std::string absNew = std::to_string(maxAbs + 1), numNew = std::to_string(maxNum + 1);
        if (srcAbs) {
            xml_node firstNum = root.child("w:num");
            xml_node a = firstNum ? root.insert_copy_before(srcAbs, firstNum) : root.append_copy(srcAbs);
            ox::attr(a, "w:abstractNumId", absNew);
            a.remove_child("w:nsid");
        }
        xml_node n = root.append_copy(srcNum);
        ox::attr(n, "w:numId", numNew);
        ox::attr(n.child("w:abstractNumId"), "w:val", absNew);
        numMap[old] = numNew;
        return numNew;
    };

    // Styles: the inserted text takes the target's style of the same id, else of the same
    // type and name (a word processor's built-in styles keep their names whatever their ids:
    // the "Normal" of one document may be "Normale" in another), or its default style of the
    // type for the source's default; only a style the target has none of is copied, with the
    // styles it rests on. So the inserted text never restyles the target's own.
    pugi::xml_document& styles = d->xml("word/styles.xml");
    xml_node stylesRoot = styles.child("w:styles");
    const xml_node srcStylesRoot = srcStyles.child("w:styles");
    std::set<std::string> have;
    for (xml_node s : stylesRoot.children("w:style"))
        have.insert(s.attribute("w:styleId").value());
    auto nameOf = [](xml_node style) {
        return QString::fromUtf8(style.child("w:name").attribute("w:val").value());
    };
    // The target's style that stands for a style of the source; empty when it has none.
    auto targetsOwn = [&](xml_node s) -> std::string {
        const bool isDefault = s.attribute("w:default").as_bool();
        const QString name = nameOf(s);
        for (xml_node t : stylesRoot.children("w:style")) {
            if (std::strcmp(t.attribute("w:type").value(), s.attribute("w:type").value()) != 0) continue;
            if ((isDefault && t.attribute("w:default").as_bool()) ||
                (!name.isEmpty() && name.compare(nameOf(t), Qt::CaseInsensitive) == 0))
                return t.attribute("w:styleId").value();
        }
        return std::string();
    };
    std::map<std::string, std::string> styleIds; // the source's id → the target's
    auto mapStyle = [&](auto&& self, const std::string& id) -> std::string {
        if (id.empty() || !stylesRoot) return id;
        if (auto it = styleIds.find(id); it != styleIds.end()) return it->second;
        if (have.count(id)) return styleIds[id] = id;
        xml_node s = srcStylesRoot.find_child_by_attribute("w:style", "w:styleId", id.c_str());
        if (!s) return id;
        if (std::string own = targetsOwn(s); !own.empty()) return styleIds[id] = own;
        styleIds[id] = id;
        have.insert(id);
        xml_node copy = stylesRoot.append_copy(s);
        copy.remove_attribute("w:default");
        for (const pugi::xpath_node& x : copy.select_nodes(".//w:numId"))
            ox::attr(x.node(), "w:val", mapNum(x.node().attribute("w:val").value()));
        for (const char* link : {"w:basedOn", "w:next", "w:link"})
            if (xml_node l = copy.child(link)) ox::attr(l, "w:val", self(self, l.attribute("w:val").value()));
        return id;
    };
    for (const pugi::xpath_node& x : holder.select_nodes(".//w:pStyle | .//w:rStyle | .//w:tblStyle"))
        ox::attr(x.node(), "w:val", mapStyle(mapStyle, x.node().attribute("w:val").value()));
    for (const pugi::xpath_node& x : holder.select_nodes(".//w:numPr/w:numId"))
        ox::attr(x.node(), "w:val", mapNum(x.node().attribute("w:val").value()));

    // Related parts (images, embedded objects, hyperlinks) of the text, from the source
    // part's relationships to the target part's.
    auto carryRelated = [&](xml_node scope, const pugi::xml_document& fromRels, xml_node toRels) {
        std::map<std::string, std::string> relMap;
        for (const pugi::xpath_node& x :
             scope.select_nodes(".//*[@r:id or @r:embed or @r:link or @r:pict]")) {
            for (pugi::xml_attribute a : x.node().attributes()) {
                if (std::strncmp(a.name(), "r:", 2) != 0) continue;
                const std::string old = a.value();
                if (auto it = relMap.find(old); it != relMap.end()) {
                    a.set_value(it->second.c_str());
                    continue;
                }
                xml_node rel = fromRels.child("Relationships")
                                   .find_child_by_attribute("Relationship", "Id", old.c_str());
                if (!rel) continue;
                const std::string type = rel.attribute("Type").value();
                const std::string target = rel.attribute("Target").value();
                const bool external = std::strcmp(rel.attribute("TargetMode").value(), "External") == 0;
                std::string name = target;
                if (!external) {
                    const std::string part = partOfTarget(target);
                    if (!src.has(part)) continue;
                    const QFileInfo fi(QString::fromStdString(part));
                    const std::string dir = fi.path().toStdString(),
                                      base = fi.completeBaseName().toStdString(),
                                      ext = fi.suffix().toStdString();
                    name = part;
                    for (int k = 1; d->hasPart(name); ++k)
                        name = dir + "/" + base + "_" + std::to_string(k) + "." + ext;
                    d->pkg.setPart(name, src.part(part));
                    // Its content type: the extension's default, or the part's own override.
                    bool typed = false;
                    const std::string pn = "/" + part;
                    if (xml_node o = srcTypes.child("Types").find_child_by_attribute("Override", "PartName",
                                                                                     pn.c_str())) {
                        d->addOverride(name, o.attribute("ContentType").value());
                        typed = true;
                    }
                    if (!typed)
                        for (xml_node df : srcTypes.child("Types").children("Default"))
                            if (QString::fromUtf8(df.attribute("Extension").value())
                                    .compare(QString::fromStdString(ext), Qt::CaseInsensitive) == 0)
                                d->addDefault(ext, df.attribute("ContentType").value());
                    name = name.rfind("word/", 0) == 0 ? name.substr(5) : "/" + name;
                }
                const std::string id = ox::rid(toRels);
                xml_node r = toRels.append_child("Relationship");
                r.append_attribute("Id") = id.c_str();
                r.append_attribute("Type") = type.c_str();
                r.append_attribute("Target") = name.c_str();
                if (external) r.append_attribute("TargetMode") = "External";
                relMap[old] = id;
                a.set_value(id.c_str());
            }
        }
    };
    carryRelated(box, srcRels, d->docRels());
    for (const CarriedNotes& c : carried) {
        if (c.items.select_nodes(".//*[@r:id or @r:embed or @r:link or @r:pict]").empty()) continue;
        const pugi::xml_document fromRels = parse(src, relsOf(c.srcPart));
        carryRelated(c.items, fromRels, d->xml(relsOf(c.part)).child("Relationships"));
    }
    for (const CarriedNotes& c : carried) {
        xml_node root = d->xml(c.part).child(c.kind->root);
        for (xml_node n = c.items.first_child(); n; n = n.next_sibling())
            root.append_copy(n);
    }

    // In: before the selection's paragraph when the selection stands at its start, else
    // after the paragraph is split there.
    if (!(d->anchor == d->active)) collapse(true);
    if (d->active.off > 0) typeParagraph();
    xml_node p = d->active.p;
    for (xml_node n = box.first_child(); n; n = n.next_sibling()) p.parent().insert_copy_before(n, p);
}

} // namespace fer::doc
