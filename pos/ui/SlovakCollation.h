// Names sort as a Slovak reader expects (c, č, d, ..., h, ch, i), by Qt's collator for sk_SK.
#pragma once

namespace pos::ui {

// Gives the table layer's name collation the Slovak comparison; once, before the tables are read.
void installSlovakCollation();

}  // namespace pos::ui
