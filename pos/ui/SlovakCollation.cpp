#include "pos/ui/SlovakCollation.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <string_view>

#include "platform/tables/Tables.h"

namespace pos::ui {

namespace {

int compareSlovak(std::string_view a, std::string_view b) {
    // One collator a thread: SQLite may compare on any connection's thread.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Slovak, QLocale::Slovakia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                       QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
    // Equal for the collator but different bytes: a stable order all the same.
    return order != 0 ? order : a.compare(b);
}

}  // namespace

void installSlovakCollation() { platform::tables::setNameCollation(compareSlovak); }

}  // namespace pos::ui
