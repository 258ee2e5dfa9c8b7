/*
 * Lays out two printed reports, a price list and a sales overview, as bands of positioned elements
 * over a data set. Fixed texts are stored in the elements, while data cells hold functions that
 * fetch their value by row number through printedField when they are called. A report therefore
 * reads from the query it was built on, and that query has to outlive it. copied_for_print opens a
 * second query from a list, so that printing can work on its own rows.
 */
#include "pos/ui/PrintedReports.h"

#include "platform/qt/Binder.h"

using pos::forms::SalesOverviewPresenter;

using pos::data::FieldSpec;
using pos::data::TDataSet;
using pos::data::TQuery;
namespace tables = platform::tables;

namespace pos::ui {

namespace {

using platform::qt::toQString;
using platform::report::Align;
using platform::report::Band;
using platform::report::BandKind;
using platform::report::Element;
using platform::report::Font;
using platform::report::Frame;
using platform::report::Report;

constexpr int kFrameWidth = 2;

Font arial(double points, bool bold = false) { return {QStringLiteral("Arial"), points, bold}; }

// Builds the plain element that the other helpers start from: with() changes its kind, and field()
// also gives it a function for its value.
Element label(const QString& text, double left, double top, double width, double height, Align align,
              Font font) {
    Element e;
    e.text = text;
    e.left = left;
    e.top = top;
    e.width = width;
    e.height = height;
    e.align = align;
    e.font = std::move(font);
    return e;
}

Element with(Element e, Element::Kind kind) {
    e.kind = kind;
    return e;
}

Element field(const TDataSet& set, std::string name, double left, double width, Align align, Font font,
              char separator) {
    Element e = label({}, left, 1, width, 5, align, std::move(font));
    e.kind = Element::Kind::data;
    // The set is held by reference, but the name and the separator are copied, so the function
    // depends on nothing else of its caller.
    e.value = [&set, name = std::move(name), separator](std::size_t row) {
        return printedField(set, row, name, separator);
    };
    return e;
}

// The first field of that name wins. The pointer leads into the set's own list and is null when no
// field matches, which printedField takes as having no display format.
const FieldSpec* specOf(const TDataSet& set, const std::string& name) {
    for (const FieldSpec& spec : set.fields)
        if (spec.name == name) return &spec;
    return nullptr;
}

}  // namespace

QString printedField(const TDataSet& set, std::size_t row, const std::string& name, char separator) {
    // Every window of the rows has the same columns.
    if (row >= set.record_count() || set.rows().column(name) < 0) return {};
    // Row and column have been checked by now, so a report may name a column its query lacks, or
    // ask for a row past the end, and gets an empty cell. A null value prints empty as well, not
    // as 0.
    const tables::Value value = set.value_at(row, name);
    if (tables::isNull(value)) return {};
    // A display format makes the value print as a number, with the decimals of that format and the
    // caller's separator. The separator has no effect on fields without a format.
    const FieldSpec* spec = specOf(set, name);
    if (spec && !spec->display_format.empty())
        return platform::report::formatNumber(tables::asNumber(value),
                                              platform::report::decimalsOf(toQString(spec->display_format)),
                                              QLatin1Char(separator));
    const QString text = toQString(tables::asText(value));
    // The first ten characters are read as an ISO year-month-day, which cuts off a time behind
    // them, and are printed day first. Text that is no valid date is printed unchanged.
    if (name == "DATUM") {
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        if (date.isValid()) return date.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return text;
}

// Gives null both for a list that is not open and for a copy that fails to open with a TableError,
// so the caller must check the result. Other exceptions pass through.
std::unique_ptr<TQuery> copied_for_print(const TQuery& list) {
    if (!list.active()) return nullptr;
    auto copy = list.copied();
    try {
        copy->open();
    } catch (const tables::TableError&) {
        return nullptr;
    }
    return copy;
}

Report TForm_tlac_cennik::QuickRep_cennik(const TDataSet& query) const {
    Report r;
    r.title = QStringLiteral("Cenník");
    // A closed query counts as having no rows. The count is taken once, here, while the cells are
    // read later.
    r.rowCount = query.active() ? query.record_count() : 0;
    r.date = today();
    r.decimalSeparator = QLatin1Char(decimal_separator);

    Band title{BandKind::pageHeader, 14.6, {}, {}};
    title.elements.push_back(label(QStringLiteral("Cenník"), 0, 0, 190, 7, Align::centre, arial(15, true)));
    title.elements.push_back(label(toQString(QRLabel_sklad), 0, 7.5, 190, 6, Align::centre, arial(12)));

    const Font head = arial(10, true);
    Band columns{BandKind::columnHeader, 10.6, Frame::all(kFrameWidth), {}};
    columns.elements.push_back(label(QStringLiteral("Názov položky"), 2, 3, 100, 5, Align::left, head));
    columns.elements.push_back(label(QStringLiteral("Jednotková cena"), 130, 3, 47, 5, Align::right, head));
    columns.elements.push_back(label(QStringLiteral("MJ"), 179, 3, 10, 5, Align::left, head));

    const Font plain = arial(10);
    Band detail{BandKind::detail, 6.9, {true, false, true, true, 1}, {}};
    // The three name lines joined by single blanks; the blanks of empty lines do not show.
    Element name = label({}, 2, 1, 146, 5, Align::left, plain);
    name.kind = Element::Kind::data;
    name.wordWrap = true;
    // With "Chlieb" in NAZOV and the other two fields empty, the result is "Chlieb" and two
    // trailing blanks. The element wraps, so a long name may take more than one line.
    name.value = [&query](std::size_t row) {
        return printedField(query, row, "NAZOV") + QLatin1Char(' ') + printedField(query, row, "Nazov1") +
               QLatin1Char(' ') + printedField(query, row, "Nazov2");
    };
    detail.elements.push_back(std::move(name));
    detail.elements.push_back(field(query, "JC", 148, 20, Align::right, plain, decimal_separator));
    // The fixed text sits between two fields: JC ends at 148 + 20 = 168, this spans 169 to 178,
    // and MJ starts at 178. Widening one means moving the others.
    detail.elements.push_back(label(QStringLiteral("EUR"), 169, 1, 9, 5, Align::left, plain));
    detail.elements.push_back(field(query, "MJ", 178, 10, Align::right, plain, decimal_separator));

    Band footer{BandKind::pageFooter, 8.5, Frame::all(kFrameWidth), {}};
    footer.elements.push_back(
        with(label(QStringLiteral("Strana: "), 2, 2, 60, 5, Align::left, plain), Element::Kind::pageNumber));
    footer.elements.push_back(label(QStringLiteral("Dátum:"), 140, 2, 20, 5, Align::left, plain));
    footer.elements.push_back(with(label({}, 160, 2, 28, 5, Align::right, plain), Element::Kind::date));

    r.bands = {std::move(title), std::move(columns), std::move(detail), std::move(footer)};
    return r;
}

void TForm_tlac_prehlad::set_captions(const SalesOverviewPresenter::PrintCaptions& captions) {
    // These two are replaced on each call, even by an empty text. The three optional ones below
    // keep their previous text when none is given, so a reused form can still carry a caption from
    // an earlier print.
    PRN_label_sumar = captions.sumar;
    PRN_label_sklad = captions.sklad;
    if (captions.doklad) QRLabel_doklad = *captions.doklad;
    if (captions.du) QRLabel_du = *captions.du;
    if (captions.datum) QRLabel_datum = *captions.datum;
}

// The captions are copied into the elements while the report is being built, so set_captions has
// to come first; a later call does not alter a finished report.
Report TForm_tlac_prehlad::QuickRep1(const TDataSet& query) const {
    Report r;
    r.title = QStringLiteral("Prehľad");
    r.rowCount = query.active() ? query.record_count() : 0;
    r.date = today();
    r.decimalSeparator = QLatin1Char(decimal_separator);

    const Font plain = arial(10);
    Band header{BandKind::pageHeader, 21.2, {}, {}};
    header.elements.push_back(
        label(QStringLiteral("Prehľad predaja"), 0, 0, 190, 7, Align::centre, arial(15, true)));
    header.elements.push_back(label(QStringLiteral("Sumár položiek "), 0, 11, 60, 5, Align::right, plain));
    header.elements.push_back(label(toQString(PRN_label_sumar), 60, 11, 60, 5, Align::left, plain));
    header.elements.push_back(label(toQString(PRN_label_sklad), 120, 11, 68, 5, Align::right, plain));

    // Left edge and width of each column, shared by its title and its field.
    struct Column {
        const char* field;
        QString title;
        double left, width;
        Align align;
    };
    // Each column has to end before the next begins: NAZOV runs from 27 to 87 and ID_DOKLAD starts
    // at 88. The last one ends at 172 + 17 = 189, within the 190 of the heading.
    const Column layout[] = {
        {"KOD", QStringLiteral("Kód"), 1, 24, Align::right},
        {"NAZOV", QStringLiteral("Názov položky"), 27, 60, Align::left},
        {"ID_DOKLAD", toQString(QRLabel_doklad), 88, 10, Align::right},
        {"DU", toQString(QRLabel_du), 99, 8, Align::right},
        {"DATUM", toQString(QRLabel_datum), 108, 19, Align::centre},
        {"SUM_POCET", QStringLiteral("Počet"), 128, 17, Align::right},
        {"MJ", QStringLiteral("MJ"), 147, 10, Align::left},
        {"JC", QStringLiteral("JC"), 157, 15, Align::right},
        {"SUM_CENA", QStringLiteral("Spolu"), 172, 17, Align::right},
    };
    const Font head = arial(10, true), small = arial(8);
    Band columns{BandKind::columnHeader, 10.6, Frame::all(kFrameWidth), {}};
    Band detail{BandKind::detail, 6.9, {}, {}};
    for (const Column& c : layout) {
        columns.elements.push_back(label(c.title, c.left, 3, c.width, 5, c.align, head));
        // The field name is copied into a string of its own, so the cell's function does not point
        // back into this local table. Using the same left edge and width for both bands keeps
        // titles above their values.
        detail.elements.push_back(field(query, c.field, c.left, c.width, c.align, small, decimal_separator));
    }

    Band footer{BandKind::pageFooter, 8.5, Frame::all(kFrameWidth), {}};
    footer.elements.push_back(label(QStringLiteral("Dátum:"), 2, 2, 16, 5, Align::left, head));
    footer.elements.push_back(with(label({}, 18, 2, 30, 5, Align::left, head), Element::Kind::date));
    footer.elements.push_back(
        with(label(QStringLiteral("Strana: "), 75, 2, 40, 5, Align::left, head), Element::Kind::pageNumber));
    footer.elements.push_back(label(QStringLiteral("Súčet:"), 130, 2, 16, 5, Align::left, head));
    // The sum sits in the page footer but is fed row by row by the function below, and it is
    // rounded by its own decimals, not by the field's display format.
    Element sum = with(label({}, 146, 2, 42, 5, Align::right, head), Element::Kind::runningSum);
    sum.decimals = 2;  // "#0.00"
    // The column is looked up before the value, so a query without SUM_CENA adds 0 for each row
    // and the report can still be printed.
    sum.summand = [&query](std::size_t row) {
        return query.rows().column("SUM_CENA") < 0 ? 0.0 : tables::asNumber(query.value_at(row, "SUM_CENA"));
    };
    footer.elements.push_back(std::move(sum));

    r.bands = {std::move(header), std::move(columns), std::move(detail), std::move(footer)};
    return r;
}

}  // namespace pos::ui
