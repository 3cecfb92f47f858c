// The wikitext converter's public surface: the run output (wikitext) to the
// HTML fragment of the result page, and the page-name slug of page links.
// Both hold no state and may run on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vornic::WikitextModule {

// Converts wikitext to an HTML fragment. With `splitNowiki`, "<nowiki>"
// passages are first cut out and copied unconverted; every part around them
// is converted on its own. Lines are divided at, and joined with, LF.
// Nothing is escaped: input HTML reaches the output as it stands. Invalid
// UTF-8 bytes of the input become U+FFFD. Never fails on any input; a stop
// request of the current run ends it with RunStopped.
std::string Wiki2HTML(std::string_view wikitext, bool splitNowiki);

// The slug of a page name: lower case, the common accented Latin letters
// folded to plain ones, "a"-"z" and "0"-"9" kept, every run of other
// characters inside the name one "_", runs at either end dropped.
// Not the expression language's function of the same name.
std::string urltext(std::string_view name);

}  // namespace vornic::WikitextModule
