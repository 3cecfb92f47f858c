// The result page of a run: the frame around the HTML fragment that the
// wikitext converter makes of the run's output, and the page a stopped run
// shows instead. Plain text building, no Qt; runs on the worker thread.
#pragma once

#include <string>
#include <string_view>

namespace vornic::app {

// The page's first line; its marker is where the export with the code
// listing puts the listing.
inline constexpr std::string_view kResultPageHead =
    "<!DOCTYPE html><meta charset=\"UTF-8\"><html><body><!-- code here -->";
// The style block. The character after "table.datatable {" is U+00A0 (the
// only non-ASCII character of the frame), kept as the page has always had it.
inline constexpr std::string_view kResultPageStyle =
    "<style>.error {color:red; } table.datatable {\u00A0max-width: 100% } table.datatable, "
    "table.datatable th, table.datatable td { margin-bottom: 5px; padding: 5px; border: 1px solid black; "
    "border-collapse: collapse}"
    " ul {margin-block-start: 0em; margin-block-end: 0em;}</style>";
// The line ending of the page (the platform's).
inline constexpr std::string_view kPageLineEnd = "\n";
// What a stopped run's output is followed by.
inline constexpr std::string_view kStoppedTail = "<p class='error'>Stopped by user</p></body></html>";

// The whole result page of a run whose output is wikisource: head line,
// line end, style block, the converted fragment, line end, closing tags.
// Yields (a stop request ends it with RunStopped) inside the conversion.
std::string BuildResultPage(std::string_view wikisource);

// The page Stop shows: the stopped run's raw output, unconverted, then the
// stop paragraph.
std::string StoppedPage(std::string_view result);

}  // namespace vornic::app
