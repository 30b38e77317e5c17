#pragma once

#include <QString>
#include <QStringView>

namespace ov {

// How much of a markup text from the service is kept.
struct MarkupLimits {
    int depth = 16;           // elements open at once
    int elements = 1000;      // elements in all
    qsizetype text = 8000;    // characters of text (a run of white space counts as one)
    int images = 24;
    int tags = 4000;                 // tags read, of any kind
    qsizetype textRead = 64 * 1024;  // characters of text read, white space included
    qsizetype attribute = 3 * 1024 * 1024;  // one attribute's value: a "data:" image fits
    qsizetype markup = 4 * 1024 * 1024;     // the whole result
};

// Markup from the service cut to what a screen can show before any parser or layout sees it:
// text laid out by Qt's rich text recurses once per level of structure and slows with every
// level (thousands of nested tables overflow the stack), so the result never holds more than the
// limits. Tables become lines (a row a line, cells side by side), scripts, styles, titles,
// comments and style-sheet links go, every tag is written again with its attributes quoted and
// every element is closed. Tags beyond the limits go, their text stays up to the text limit;
// reading ends there, or once as many tags or as much text as a screen never needs were read, and
// what was cut ends in "…". Reads `html` once at most; no state, any thread.
QString boundedMarkup(QStringView html, const MarkupLimits &limits = {});

}  // namespace ov
