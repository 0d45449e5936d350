#pragma once
// Header sections as wide (and a word-wrapping header as high) as their titles need.
class QHeaderView;

namespace corvane {

// Widens every shown section of `h` that is narrower than its title needs, with the header's
// font and the style's margins: the whole title on one line or, when the header wraps
// (Qt::TextWordWrap in its default alignment), its longest word. A wrapping header then gets
// the height of its tallest wrapped title. Done again whenever the titles or the sections change
// (a language switch, new columns). Sections are never narrowed.
void AdattaTitoli(QHeaderView *h);

}  // namespace corvane
