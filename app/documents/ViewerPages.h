// The pages the Program menu shows in the result view besides a run's
// result: the syntax help and the About page (Qt resources from
// resources/pages), the wikitext of the last run, and the address of the
// online documentation, which opens in the system's browser.
#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

namespace vornic::app {

QString SyntaxHelpPage();
QString AboutPage();
// "<html><body><pre>" + wikisource + "</body></html>": the wikitext goes in
// unescaped, so its HTML acts as HTML (the view runs no scripts).
QString WikitextPage(std::string_view wikisource);
// The documentation page: the path "vornic-doc" on the project's host.
QUrl DocumentationUrl();

}  // namespace vornic::app
