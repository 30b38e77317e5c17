/*
 * Rewrites markup in one forward pass: run() takes turns between text() for the stretches between
 * tags and markup() for whatever starts at a '<', and both append to out_. Elements that can have
 * content go on the stack open_ in startTag(); endTag(), closeImplied() and the closing step of
 * run() take them off, which keeps the written end tags matched to the written start tags. The
 * counters are shared by all steps, and once full_ is set only end tags are still added. An object
 * serves one run, as its output is moved out at the end.
 */
#include "orvane/widgets/bounded_markup.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace ov {

namespace {

// Open elements remembered beyond those written (their end tags then match), and how far down an
// end tag looks for its element: a flood of stray end tags costs a constant each.
constexpr qsizetype kMaxOpen = 10000;
// With 100 elements open, the search looks at entries 99 down to 36 and then gives up.
constexpr qsizetype kEndTagReach = 64;
// Further attributes are still parsed, so that the end of the tag is found, but they are not kept.
constexpr int kMaxAttributes = 16;
constexpr int kMaxBlankRun = 64;

// ASCII only, whatever the locale; a '<' followed by anything but such a letter, '/', '!' or '?'
// is plain text.
bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' || c == u'.'; }
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Bits that combine: kVoid | kDropTag is an element without content that is not written either.
// Unknown tags count as kOther and are written under their own name.
enum TagKind : quint8 {
    kOther = 0,
    kVoid = 1,          // never has content
    kBlock = 2,         // ends an open paragraph
    kDropContent = 4,   // goes with its content (no text to show)
    kDropTag = 8,       // goes, its content stays
    kAsDiv = 16,        // a table row or caption: a line of its own
};

// The table of these must stay in strcmp order, because knownTag() searches it by halves; an entry
// out of place could hide itself or its neighbours.
struct KnownTag {
    const char *name;
    quint8 kinds;
};

// Sorted by name.
constexpr KnownTag kKnownTags[] = {
    {"address", kBlock},     {"area", kVoid},          {"article", kBlock},    {"aside", kBlock},
    {"base", kVoid | kDropTag}, {"blockquote", kBlock}, {"br", kVoid},        {"caption", kAsDiv},
    {"col", kVoid | kDropTag}, {"colgroup", kDropTag},  {"dd", kOther},       {"div", kBlock},
    {"dl", kBlock},          {"dt", kOther},           {"embed", kVoid},       {"footer", kBlock},
    {"form", kBlock},        {"h1", kBlock},           {"h2", kBlock},         {"h3", kBlock},
    {"h4", kBlock},          {"h5", kBlock},           {"h6", kBlock},         {"head", kDropTag},
    {"header", kBlock},      {"hr", kVoid | kBlock},   {"iframe", kDropContent}, {"img", kVoid},
    {"input", kVoid},        {"li", kOther},           {"link", kVoid | kDropTag}, {"meta", kVoid | kDropTag},
    {"nav", kBlock},         {"noembed", kDropContent}, {"noframes", kDropContent}, {"noscript", kDropContent},
    {"ol", kBlock},          {"option", kOther},       {"p", kBlock},          {"param", kVoid},
    {"pre", kBlock},         {"script", kDropContent}, {"section", kBlock},    {"select", kOther},
    {"source", kVoid},       {"style", kDropContent},  {"table", kBlock | kDropTag}, {"tbody", kDropTag},
    {"td", kDropTag},        {"template", kDropContent}, {"textarea", kDropContent}, {"tfoot", kDropTag},
    {"th", kDropTag},        {"thead", kDropTag},      {"title", kDropContent}, {"tr", kAsDiv},
    {"track", kVoid},        {"ul", kBlock},           {"wbr", kVoid},         {"xmp", kDropContent},
};
constexpr int kNotKnown = -1;

// The index of `name` (any case) among the known tags; kNotKnown for another.
int knownTag(QStringView name) {
    // Room for eleven letters and the closing zero. The longest name in the table, "blockquote",
    // has ten; a name of twelve or more could never be found here.
    char lower[12];
    if (name.size() >= qsizetype(sizeof lower)) return kNotKnown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    lower[name.size()] = 0;
    const auto found = std::lower_bound(std::begin(kKnownTags), std::end(kKnownTags), lower,
                                        [](const KnownTag &tag, const char *key) { return std::strcmp(tag.name, key) < 0; });
    return found != std::end(kKnownTags) && std::strcmp(found->name, lower) == 0 ? int(found - std::begin(kKnownTags)) : kNotKnown;
}

int tagId(const char *name) { return knownTag(QString::fromLatin1(name)); }

// The tags whose start ends another one.
struct ImpliedEnds {
    // Each name here must be in the table: a missing one would become kNotKnown and then equal the
    // id of every unknown tag.
    int li = tagId("li"), ul = tagId("ul"), ol = tagId("ol"), dt = tagId("dt"), dd = tagId("dd"), dl = tagId("dl"),
        tr = tagId("tr"), td = tagId("td"), th = tagId("th"), table = tagId("table"), thead = tagId("thead"),
        tbody = tagId("tbody"), tfoot = tagId("tfoot"), option = tagId("option"), select = tagId("select"),
        p = tagId("p"), img = tagId("img");
};
const ImpliedEnds &ids() {
    // Built at the first call; the language makes that safe when several threads come at once.
    static const ImpliedEnds known;
    return known;
}

// Views into the markup being read, not copies, so that text must outlive the run.
struct Attribute {
    QStringView name;
    QStringView value;
    bool hasValue = false;
};

// Only the first attributeCount attributes belong to the current tag; the entries behind them may
// be left from an earlier one.
struct Tag {
    QStringView name;
    int id = kNotKnown;
    bool closing = false;
    bool selfClosed = false;
    std::array<Attribute, kMaxAttributes> attributes;
    int attributeCount = 0;
    qsizetype end = 0;     // just past the '>'
    bool unended = false;  // the markup ends inside it
};

class MarkupBounder {
public:
    MarkupBounder(QStringView html, const MarkupLimits &limits) : html_(html), limits_(limits) {}

    QString run() {
        // Reserves for short texts in full (100 characters give 164) and at most 64 Ki characters
        // for long ones, which grow as needed.
        out_.reserve(std::min<qsizetype>(html_.size() + 64, 64 * 1024));
        qsizetype at = 0;
        while (at < html_.size() && !full_) {
            const qsizetype lt = html_.indexOf(u'<', at);
            const qsizetype textEnd = lt < 0 ? html_.size() : lt;
            if (textEnd > at) text(html_.sliced(at, textEnd - at));
            if (lt < 0 || full_) break;
            at = markup(lt);
        }
        // Runs after a cut as well, so elements still open at that point get their end tags.
        closeTo(0);
        return std::move(out_);
    }

private:
    // An element waiting for its end tag. Those left out are remembered too, as otherwise their
    // end tag would close an outer element of the same name.
    struct Open {
        QStringView name;
        int id = kNotKnown;
        QString written;  // the element written for it; empty when its tag was left out
    };

    // The text between tags: escaped, its length counted, cut at the limit.
    void text(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Counts blanks that are dropped too, so a flood of white space also comes to an end.
            if (++read_ > limits_.textRead) {
                cutHere();
                return;
            }
            const QChar c = text[i];
            if (isBlank(c)) {
                // A run counts once, and only its start is kept (indentation in preformatted text).
                if (blankRun_ >= kMaxBlankRun) continue;
                // The second to the 64th blank of a run are written without counting as shown:
                // "a", three spaces and "b" add 5 to read_ but 3 to shown_.
                if (++blankRun_ > 1) {
                    out_ += c;
                    continue;
                }
            } else {
                blankRun_ = 0;
            }
            // Tested before a further character is added, so a text of exactly the limit is not
            // marked as cut.
            if (shown_ >= limits_.text) {
                cutHere();
                return;
            }
            ++shown_;
            if (c == u'<') {
                out_ += QLatin1String("&lt;");
            } else if (c == u'>') {
                out_ += QLatin1String("&gt;");
            } else if (c.isHighSurrogate() && i + 1 < text.size()) {
                // Both halves of a surrogate pair are written together and count as one, so the
                // limit cannot fall between them.
                out_ += c;
                out_ += text[++i];
            } else {
                // An '&' passes unchanged, so an entity such as "&amp;" keeps its meaning; it
                // counts as five characters.
                out_ += c;
            }
        }
    }

    void cutHere() {
        out_ += QChar(0x2026);
        full_ = true;
    }

    // Whatever starts at `lt` (a '<'); answers where reading goes on.
    qsizetype markup(qsizetype lt) {
        // Comments, declarations, end tags and a lone '<' count here too, not only elements that
        // are written.
        if (++tags_ > limits_.tags) {
            cutHere();
            return html_.size();
        }
        const QStringView rest = html_.sliced(lt);
        // Must come before the "<!" test, which would match as well and end the comment at the
        // first '>' inside it. A comment without an end takes the rest of the markup with it.
        if (rest.startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html_.indexOf(QLatin1String("-->"), lt + 4);
            return end < 0 ? html_.size() : end + 3;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const qsizetype end = html_.indexOf(u'>', lt);
            return end < 0 ? html_.size() : end + 1;
        }
        // One Tag is used again for each tag, which avoids setting up its attribute array every
        // time; readTag() resets the flags and the count.
        Tag &tag = tag_;
        if (!readTag(lt, tag)) {
            // The '<' is shown as text and reading goes on just behind it: "a < b" becomes "a &lt;
            // b".
            text(u"<");
            return lt + 1;
        }
        if (tag.unended) return html_.size();
        if (tag.closing) {
            endTag(tag);
            return tag.end;
        }
        if (kindsOf(tag.id) & kDropContent) {
            if (tag.selfClosed) return tag.end;
            const QString closing = QStringLiteral("</") + tag.name.toString();
            // The content is skipped without being parsed, so a '<' in a script is not taken for a
            // tag. With no end tag the rest is dropped.
            const qsizetype end = html_.indexOf(closing, tag.end, Qt::CaseInsensitive);
            if (end < 0) return html_.size();
            const qsizetype gt = html_.indexOf(u'>', end);
            return gt < 0 ? html_.size() : gt + 1;
        }
        startTag(tag);
        return tag.end;
    }

    static quint8 kindsOf(int id) { return id == kNotKnown ? quint8(kOther) : kKnownTags[id].kinds; }

    // Reads the tag at `lt` into `tag`; false when `lt` starts no tag.
    bool readTag(qsizetype lt, Tag &tag) {
        tag.closing = tag.selfClosed = tag.unended = false;
        tag.attributeCount = 0;
        qsizetype i = lt + 1;
        const qsizetype size = html_.size();
        if (i < size && html_[i] == u'/') {
            tag.closing = true;
            ++i;
        }
        if (i >= size || !isLetter(html_[i])) return false;
        const qsizetype nameStart = i;
        while (i < size && isNameChar(html_[i])) ++i;
        tag.name = html_.sliced(nameStart, i - nameStart);
        tag.id = knownTag(tag.name);
        // Each turn finds the end of the tag or reads one attribute, and always moves `i` forward.
        while (i < size) {
            while (i < size && isBlank(html_[i])) ++i;
            if (i >= size) break;
            if (html_[i] == u'>') {
                tag.end = i + 1;
                return true;
            }
            if (html_[i] == u'/') {
                if (i + 1 < size && html_[i + 1] == u'>') {
                    tag.selfClosed = true;
                    tag.end = i + 2;
                    return true;
                }
                ++i;
                continue;
            }
            Attribute attribute;
            const qsizetype attributeStart = i;
            while (i < size && !isBlank(html_[i]) && html_[i] != u'>' && html_[i] != u'/' && html_[i] != u'=') ++i;
            attribute.name = html_.sliced(attributeStart, i - attributeStart);
            if (attribute.name.isEmpty()) ++i;  // a stray '='
            while (i < size && isBlank(html_[i])) ++i;
            if (i < size && html_[i] == u'=' && !attribute.name.isEmpty()) {
                ++i;
                while (i < size && isBlank(html_[i])) ++i;
                attribute.hasValue = true;
                if (i < size && (html_[i] == u'"' || html_[i] == u'\'')) {
                    // Looks for the same quote mark, so a '>' or the other kind of quote inside
                    // the value does not end it.
                    const qsizetype close = html_.indexOf(html_[i], i + 1);
                    if (close < 0) break;  // the rest is one unended value
                    attribute.value = html_.sliced(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    // A '/' belongs to an unquoted value: in "<a href=x/y>" the value is "x/y".
                    const qsizetype valueStart = i;
                    while (i < size && !isBlank(html_[i]) && html_[i] != u'>') ++i;
                    attribute.value = html_.sliced(valueStart, i - valueStart);
                }
            }
            if (!attribute.name.isEmpty() && tag.attributeCount < kMaxAttributes) tag.attributes[tag.attributeCount++] = attribute;
        }
        tag.unended = true;
        tag.end = size;
        return true;
    }

    void startTag(const Tag &tag) {
        const ImpliedEnds &known = ids();
        const int id = tag.id;
        if (id == known.li) {
            // In "<ul><li>a<li>b" the second item closes the first. In a nested list the search
            // meets the inner ul or ol first and stops, so the outer item stays open around it.
            closeImplied({known.li}, {known.ul, known.ol});
        } else if (id == known.dt || id == known.dd) {
            closeImplied({known.dt, known.dd}, {known.dl});
        } else if (id == known.tr) {
            closeImplied({known.tr}, {known.table, known.thead, known.tbody, known.tfoot});
        } else if (id == known.td || id == known.th) {
            closeImplied({known.td, known.th}, {known.tr, known.table});
        } else if (id == known.option) {
            closeImplied({known.option}, {known.select});
        }
        const quint8 kinds = kindsOf(id);
        // Looks only at the innermost element: "<p>a<div>b" becomes "<p>a</p><div>b</div>",
        // whereas a paragraph with another element open inside it stays open.
        if ((kinds & kBlock) && !open_.isEmpty() && open_.last().id == known.p) closeTo(open_.size() - 1);
        // Cell tags are not written, so this blank keeps the cells apart: a row with cells "a" and
        // "b" becomes "<div> a b</div>". It can reach the text limit, hence the check that
        // follows.
        if (id == known.td || id == known.th) text(u" ");
        if (full_) return;

        // An element beyond a limit loses only its tags; it still goes on open_ below, and its
        // text is still read.
        bool writing = !(kinds & kDropTag) && elements_ < limits_.elements && depth_ < limits_.depth;
        if (writing && id == known.img) writing = images_++ < limits_.images;
        QString written;
        if (writing) {
            written = (kinds & kAsDiv) ? QStringLiteral("div") : tag.name.toString().toLower();
            QString start = QStringLiteral("<") + written;
            for (int a = 0; a < tag.attributeCount; ++a) {
                const Attribute &attribute = tag.attributes[a];
                // front() needs a name that is not empty; readTag() stores no other.
                if (!isLetter(attribute.name.front())) continue;
                bool plain = true;
                for (QChar c : attribute.name) plain = plain && isNameChar(c);
                // A value that is too long takes its whole attribute with it, since half a "data:"
                // image would be of no use.
                if (!plain || attribute.value.size() > limits_.attribute) continue;
                start += u' ';
                start += attribute.name.toString().toLower();
                if (attribute.hasValue) {
                    start += QStringLiteral("=\"");
                    start += quoted(attribute.value);
                    start += u'"';
                }
            }
            start += u'>';
            // Leaves before anything is counted or put on open_, so no end tag is written for a
            // start tag that did not fit.
            if (out_.size() + start.size() > limits_.markup) {
                full_ = true;
                return;
            }
            out_ += start;
            ++elements_;
            // Only a written tag starts a new blank run; blanks on both sides of a dropped one
            // count as one run.
            blankRun_ = 0;
        }
        if (kinds & kVoid) return;
        // Written as a pair, so "<div/>" becomes "<div></div>" and does not take in what follows.
        if (tag.selfClosed) {
            if (writing) writeEnd(written);
            return;
        }
        if (open_.size() >= kMaxOpen) {
            // Its end tag will close something else, or nothing: what was written stays closed.
            if (writing) writeEnd(written);
            return;
        }
        // Counts written elements only; closeTo() takes one off under the same condition, and the
        // two must stay in step.
        if (writing) ++depth_;
        open_.append({tag.name, id, std::move(written)});
    }

    // Closes the nearest match and all that is open inside it: "<b><i>x</b>" becomes
    // "<b><i>x</i></b>", and a later "</i>" finds nothing and is ignored.
    void endTag(const Tag &tag) {
        for (qsizetype i = open_.size() - 1; i >= 0 && i >= open_.size() - kEndTagReach; --i) {
            const Open &open = open_[i];
            // Unknown tags share one id, so they are told apart by name.
            const bool same = tag.id != kNotKnown ? open.id == tag.id
                                                  : open.id == kNotKnown && open.name.compare(tag.name, Qt::CaseInsensitive) == 0;
            if (same) {
                closeTo(i);
                return;
            }
        }
    }

    // Closes the nearest element listed in `closes`, unless one of `stops` lies nearer, as that
    // one starts a scope of its own.
    void closeImplied(std::initializer_list<int> closes, std::initializer_list<int> stops) {
        for (qsizetype i = open_.size() - 1; i >= 0 && i >= open_.size() - kEndTagReach; --i) {
            const int id = open_[i].id;
            if (std::find(closes.begin(), closes.end(), id) != closes.end()) {
                closeTo(i);
                return;
            }
            if (std::find(stops.begin(), stops.end(), id) != stops.end()) return;
        }
    }

    // Closes the open elements from the top down to `index`.
    void closeTo(qsizetype index) {
        while (open_.size() > index) {
            const Open open = open_.takeLast();
            if (open.written.isEmpty()) continue;
            writeEnd(open.written);
            --depth_;
        }
    }

    void writeEnd(const QString &name) {
        out_ += QLatin1String("</");
        out_ += name;
        out_ += u'>';
    }

    // Values are always written in double quotes, whatever they came in: title='a"b' becomes
    // title="a&quot;b". An '&' is left alone, so entities already there are not escaped twice.
    static QString quoted(QStringView value) {
        QString out;
        out.reserve(value.size());
        for (QChar c : value) {
            if (c == u'"') {
                out += QLatin1String("&quot;");
            } else if (c == u'<') {
                out += QLatin1String("&lt;");
            } else if (c == u'>') {
                out += QLatin1String("&gt;");
            } else {
                out += c;
            }
        }
        return out;
    }

    const QStringView html_;
    const MarkupLimits &limits_;
    QString out_;
    QList<Open> open_;
    Tag tag_;
    int depth_ = 0;
    int elements_ = 0;
    int images_ = 0;
    qsizetype shown_ = 0;
    qsizetype read_ = 0;
    int tags_ = 0;
    // Kept between calls of text(), so a run of blanks goes on across end tags and dropped tags.
    int blankRun_ = 0;
    bool full_ = false;
};

}  // namespace

QString boundedMarkup(QStringView html, const MarkupLimits &limits) { return MarkupBounder(html, limits).run(); }

}  // namespace ov
