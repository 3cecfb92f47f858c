// The CSV reader: the header line, the three-state field parser and the
// storing of rows. A quoted field that runs over a line end is parsed in one
// pass: the parser keeps its state and reads on into the next line after one
// blank, which is what parsing the two lines joined by a blank would give,
// without parsing the row again from its start at every line end.
#include "CsvReader.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_set>

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "relation/RowLoader.h"
#include "relation/TextRules.h"
#include "text_internal.h"

namespace vornic {

namespace {

constexpr int64_t kProgressStep = 5000;

// A field without white space at its ends comes back as it is; the common
// case (a printable ASCII character at both ends) needs no decoding.
std::string_view trimField(std::string_view field) {
    const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
    if (field.empty() || (plain(field.front()) && plain(field.back()))) return field;
    return CaseMapping::trim(field);
}

// The first quote or separator in line from i on, or the line's size.
// Unquoted fields are short: sixteen bytes are tested at once, the first
// hit found by its bit, where a byte loop would pay a branch per character.
inline size_t findStop(std::string_view line, size_t i, char separator) {
    const size_t n = line.size();
    const char* const d = line.data();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i sep = _mm_set1_epi8(separator);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, sep)));
        if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (i < n && d[i] != '"' && d[i] != separator) ++i;
    return i;
}

// The field parser of one row. States: "start" (outside quotes), "quote"
// (inside a quoted field) and "quotesuspend" (just after a double quote
// inside one: a second quote is a literal quote, anything else closes).
class RowParser {
public:
    explicit RowParser(char separator) : separator_(separator) {}

    void beginRow() {
        count_ = 0;
        inPlaceTo_ = 0;
        state_ = State::Start;
        buffer_.clear();
        copies_.clear();
        used_ = 0;
        hasPlain_ = false;
        quoted_ = false;
        inPlace_ = false;
        copied_ = false;
    }

    // The first line of a row. Up to its first quote (nearly every line of
    // a data file has none) it is cut at every separator, each field but the
    // last trimmed and the last left for endRow, as feed would cut it; from
    // the field that holds a quote on, feed parses the rest, the fields
    // before it kept.
    void feedFirst(std::string_view line) {
        const char* const d = line.data();
        const size_t n = line.size();
        size_t start = 0;  // the field being cut
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i sep = _mm_set1_epi8(separator_);
        const auto cut = [&](size_t base, unsigned quotes, unsigned seps) {
            if (quotes != 0) seps &= (quotes & (0u - quotes)) - 1;  // the separators before the quote
            for (; seps != 0; seps &= seps - 1) {
                const size_t at = base + static_cast<size_t>(__builtin_ctz(seps));
                addPlain(trimField({d + start, at - start}));
                start = at + 1;
            }
            return quotes == 0;
        };
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            if (!cut(i, static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))),
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep))))) {
                inPlaceTo_ = count_;
                feed(line, start);
                return;
            }
        }
        if (i < n && n >= 16) {
            // The tail as the line's last sixteen bytes, the bytes before i
            // masked off: no byte loop, no read past the line.
            const size_t base = n - 16;
            const unsigned fresh = 0xFFFFu & ~((1u << (i - base)) - 1);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + base));
            if (!cut(base, static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))) & fresh,
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep))) & fresh)) {
                inPlaceTo_ = count_;
                feed(line, start);
                return;
            }
            i = n;
        }
#endif
        for (; i < n; ++i) {
            if (d[i] == '"') {
                inPlaceTo_ = count_;
                feed(line, start);
                return;
            }
            if (d[i] == separator_) {
                addPlain(trimField({d + start, i - start}));
                start = i + 1;
            }
        }
        inPlaceTo_ = count_;
        plain_ = line.substr(start);
        hasPlain_ = true;
    }

    // The first line of a row taken straight from a stretch of streamed
    // bytes (see ByteLines::Plain), its end found in the same scan that
    // cuts its fields: sixty-four bytes are tested at once for the
    // separator, the quote, CR and LF, so a row of a data file is one or two
    // windows and its fields one loop over the separator bits. A field that
    // is a quoted text closed by a single quote right before a separator or
    // the line end, within the window, is taken in place as feed takes it
    // (a window that ends inside one is followed by a window from its
    // opening quote); at any other quote feed parses the rest of the line. The line ends at
    // LF, CR LF or a lone CR, as ByteLines cuts it. Returns the bytes taken,
    // the line end included, or 0 when the line does not end within the
    // stretch (too close to its end to be scanned so, or a CR at its very
    // end, whose LF may follow), the row then left to feedFirst (after
    // beginRow). A row cut whole (see whole()) has its fields; any other
    // goes on as after feedFirst.
    size_t cutLine(std::string_view stretch) {
#if defined(__SSE2__)
        const char* const d = stretch.data();
        const size_t n = stretch.size();
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i sep = _mm_set1_epi8(separator_);
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i blank = _mm_set1_epi8(0x21);  // as signed bytes, every byte below is a blank, a control or not ASCII
        const __m128i del = _mm_set1_epi8(0x7F);
        size_t start = 0;  // the field being cut
        for (size_t base = 0, next = 0; base + kWindow <= n; base = next) {
            next = base + kWindow;
            // odd: the bytes that make trimField look closer at a field end.
            uint64_t quotes = 0, seps = 0, ends = 0, odd = 0;
            for (size_t k = 0; k < kWindow; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + base + k));
                quotes |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))) << k;
                seps |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep)))) << k;
                const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
                ends |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(end))) << k;
                const __m128i notPlain = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del));
                odd |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(notPlain))) << k;
            }
            if (count_ + kWindow > views_.size()) room(count_ + kWindow);
            // The fields are written through a local pointer: a store through
            // views_[count_] may alias count_ itself, which the compiler
            // would read back after every field.
            std::string_view* out = views_.data() + count_;
            for (;;) {
                const uint64_t stops = quotes | ends;
                const uint64_t first = stops & (0 - stops);  // the first quote or LF, or 0
                uint64_t cut = first != 0 ? seps & (first - 1) : seps;
                if (cut != 0 && start >= base) {
                    // When no field cut here begins or ends in a byte that
                    // trimField looks at, none needs trimming (an empty one
                    // stays empty): the fronts are the field start and the
                    // byte after each separator but the last, the backs the
                    // byte before each separator (a field that starts in the
                    // window ends in it, or is empty).
                    const uint64_t last = uint64_t{1} << (63 - __builtin_clzll(cut));
                    const uint64_t fronts = ((cut ^ last) << 1) | (uint64_t{1} << (start - base));
                    if (((fronts | (cut >> 1)) & odd) == 0) {
                        for (; cut != 0; cut &= cut - 1) {
                            const size_t at = base + static_cast<size_t>(__builtin_ctzll(cut));
                            *out++ = {d + start, at - start};
                            start = at + 1;
                        }
                    }
                }
                for (; cut != 0; cut &= cut - 1) {
                    const size_t at = base + static_cast<size_t>(__builtin_ctzll(cut));
                    *out++ = trimField({d + start, at - start});
                    start = at + 1;
                }
                count_ = static_cast<size_t>(out - views_.data());
                if (first == 0) break;
                const size_t at = base + static_cast<size_t>(__builtin_ctzll(first));
                if ((first & ends) != 0) {
                    *out++ = {d + start, at - start};  // the last field, untrimmed
                    count_ = static_cast<size_t>(out - views_.data());
                    whole_ = true;
                    return taken(stretch, at);
                }
                if (at == start) {
                    // The closing quote: the next one, with no LF before it
                    // and a separator or LF right after it in the window;
                    // or a later one, after doubled quotes.
                    const uint64_t later = quotes & ~(first | (first - 1));
                    const uint64_t second = later & (0 - later);
                    uint64_t close = 0;  // the closing quote's bit, once known
                    std::string_view value;
                    if ((ends & (second - 1)) == 0) {
                        if (((seps | ends) & (second << 1)) != 0) {
                            close = second;
                            value = {d + at + 1, static_cast<size_t>(__builtin_ctzll(close)) + base - at - 1};
                        } else if ((quotes & (second << 1)) != 0) {
                            close = unquote(d, base, at, later, quotes, seps, ends, value);
                        }
                    }
                    if (close != 0) {
                        const uint64_t after = close << 1;
                        const size_t closeAt = base + static_cast<size_t>(__builtin_ctzll(close));
                        *out++ = value;
                        count_ = static_cast<size_t>(out - views_.data());
                        if ((ends & after) != 0) {
                            whole_ = true;
                            return taken(stretch, closeAt + 1);
                        }
                        start = closeAt + 2;
                        const uint64_t through = (after << 1) - 1;  // every bit up to the separator's
                        seps &= ~through;
                        quotes &= ~through;
                        continue;
                    }
                    if (ends == 0 && at > base) {
                        // The closing quote may lie past the window: the
                        // next window begins at the opening one.
                        next = at;
                        break;
                    }
                }
                // Any other quote: the line's end is looked up and the rest
                // of the line parsed as feedFirst parses it.
                inPlaceTo_ = count_;
                whole_ = false;
                const void* lf = std::memchr(d + at, '\n', n - at);
                const size_t lfAt = lf == nullptr ? n : static_cast<size_t>(static_cast<const char*>(lf) - d);
                const void* cr = std::memchr(d + at, '\r', lfAt - at);
                const size_t size = cr == nullptr ? lfAt : static_cast<size_t>(static_cast<const char*>(cr) - d);
                const size_t bytes = size == n ? 0 : taken(stretch, size);
                if (bytes != 0) feed({d, size}, start);
                return bytes;
            }
            yieldPoint();  // a long line: a yield per window, as feedFirst's per 64 fields
        }
#else
        (void)stretch;
#endif
        return 0;
    }

    // A quoted field at `at` in the window at base of d whose text holds
    // doubled quotes: the text with each pair made one quote, copied into
    // unquoted_ (sized once, so views into it hold for the row). quotes are
    // the window's quotes after the opening one (allQuotes all of them),
    // seps and ends its separators and line ends. Returns the closing
    // quote's bit, or 0 when the field does not close right before a
    // separator or line end within the window and the line, or unquoted_
    // is full: feed parses it then.
    uint64_t unquote(const char* d, size_t base, size_t at, uint64_t quotes, uint64_t allQuotes, uint64_t seps,
                     uint64_t ends, std::string_view& value) {
        if (unquoted_.size() - used_ < kWindow) return 0;
        char* const begin = unquoted_.data() + used_;
        char* end = begin;
        size_t from = at + 1;  // the text not yet copied
        for (;;) {
            const uint64_t q = quotes & (0 - quotes);
            const uint64_t after = q << 1;
            if (after == 0 || (ends & (q - 1)) != 0) return 0;  // no quote, the window's last byte, or a line end first
            const size_t qAt = base + static_cast<size_t>(__builtin_ctzll(q));
            if ((allQuotes & after) != 0) {
                // A doubled quote: one quote of the text.
                std::memcpy(end, d + from, qAt + 1 - from);
                end += qAt + 1 - from;
                from = qAt + 2;
                quotes &= ~((after << 1) - 1);
                continue;
            }
            if (((seps | ends) & after) == 0) return 0;
            std::memcpy(end, d + from, qAt - from);
            end += qAt - from;
            value = {begin, static_cast<size_t>(end - begin)};
            used_ += value.size();
            return q;
        }
    }

    // The bytes of a line of stretch whose end (CR or LF) is at `at`, with
    // a CR LF taken whole; 0 for a CR at the stretch's end.
    static size_t taken(std::string_view stretch, size_t at) {
        if (stretch[at] == '\n') return at + 1;
        if (at + 1 == stretch.size()) return 0;
        return stretch[at + 1] == '\n' ? at + 2 : at + 1;
    }

    // Whether the row that cutLine took is complete, every field in place
    // in views_: no endRow, no further line.
    bool whole() const { return whole_; }

    // Runs the characters of one line through the state machine. Runs of
    // ordinary characters are taken whole; every character a rule treats
    // alike goes the same way as it would one by one.
    // The line from position `from` on, where a field begins (the fields
    // before it closed).
    void feed(std::string_view line, size_t from = 0) {
        size_t i = from;
        const size_t n = line.size();
        while (i < n) {
            switch (state_) {
                case State::Start: {
                    const size_t j = findStop(line, i, separator_);
                    // An unquoted field starts here and lies whole in the
                    // line: it is taken in place, not copied. After a
                    // closed quote, everything up to the separator is dropped.
                    if (!quoted_) {
                        plain_ = line.substr(i, j - i);
                        hasPlain_ = true;
                    }
                    i = j;
                    if (i == n) break;
                    if (line[i] == '"') {
                        hasPlain_ = false;  // text before an opening quote is dropped
                        buffer_.clear();
                        quoted_ = true;
                        // A quoted field closed in this line by a single
                        // quote is its text in place: taken as a view, as the
                        // buffer would end up holding it.
                        const void* close = std::memchr(line.data() + i + 1, '"', n - i - 1);
                        if (close != nullptr) {
                            const auto q = static_cast<size_t>(static_cast<const char*>(close) - line.data());
                            if (q + 1 == n || line[q + 1] != '"') {
                                quotedView_ = line.substr(i + 1, q - i - 1);
                                inPlace_ = true;
                                state_ = State::QuoteSuspend;
                                i = q + 1;
                                break;
                            }
                        }
                        inPlace_ = false;
                        state_ = State::Quote;
                    } else if (quoted_) {
                        closeQuoted();
                    } else {
                        closeInPlace(trimField(plain_));
                    }
                    ++i;
                    break;
                }
                case State::Quote: {
                    const size_t quote = line.find('"', i);
                    const size_t end = quote == std::string_view::npos ? n : quote;
                    buffer_.append(line.data() + i, end - i);
                    i = end;
                    if (quote != std::string_view::npos) {
                        state_ = State::QuoteSuspend;
                        ++i;
                    }
                    break;
                }
                case State::QuoteSuspend: {
                    const char c = line[i++];
                    if (c == '"') {
                        buffer_ += '"';
                        state_ = State::Quote;
                    } else if (c == separator_) {
                        closeQuoted();
                    } else {
                        state_ = State::Start;  // the quoted mark stays: dropped up to the separator
                    }
                    break;
                }
            }
        }
    }

    // Whether the line ended inside a quoted field, so that the field goes
    // on in the next line.
    bool open() const { return state_ == State::Quote; }
    // Copies the fields closed in place so far, before the next line of an
    // open row is fetched: a streamed line lasts only until then.
    void keepFields() {
        for (size_t f = 0; f < inPlaceTo_; ++f) fields_[f] = {views_[f].data(), 0, views_[f].size(), false};
        inPlaceTo_ = 0;
        for (size_t f = 0; f < count_; ++f) {
            Field& x = fields_[f];
            if (x.copied) continue;
            x.offset = copies_.size();
            copies_.append(x.data, x.size);
            x.copied = true;
            copied_ = true;
        }
    }
    // The line end inside an open quoted field, read as one blank.
    void continueField() { buffer_ += ' '; }
    // The end of the row: the last field, untrimmed in every state.
    void endRow() {
        if (state_ == State::Start && hasPlain_) closeInPlace(plain_);
        else closeQuoted();
    }

    size_t count() const { return count_; }
    // The row's values: views into the row's last line, or into the
    // parser's own copies of fields that were quoted or began on an earlier
    // line; valid until the next beginRow() and as long as that line.
    std::span<const std::string_view> fields() {
        if (!copied_) return {views_.data(), count_};  // every view set when its field closed
        for (size_t f = inPlaceTo_; f < count_; ++f) {
            const Field& x = fields_[f];
            views_[f] = x.copied ? std::string_view(copies_).substr(x.offset, x.size) : std::string_view(x.data, x.size);
        }
        return {views_.data(), count_};
    }

private:
    enum class State { Start, Quote, QuoteSuspend };
    static constexpr size_t kWindow = 64;
    // A value in place in a line, or at offset in copies_ (which may still
    // move as the row goes on, hence no pointer).
    struct Field {
        const char* data;
        size_t offset;
        size_t size;
        bool copied;
    };

    void closeInPlace(std::string_view value) { push({value.data(), 0, value.size(), false}); }

    // A field of feedFirst: none of push's state to reset; a yield now and
    // then, for a line of very many fields.
    void addPlain(std::string_view value) {
        if (count_ == views_.size()) room(count_ + 1);
        views_[count_++] = value;
        if ((count_ & 63) == 0) yieldPoint();
    }

    // Room for at least n fields in views_ and fields_ (always of one size).
    void room(size_t n) {
        const size_t size = std::max(n, 2 * views_.size());
        views_.resize(size);
        fields_.resize(size);
    }

    // The quoted field: in place when it closed in its line by a single
    // quote, else the text gathered in the buffer.
    void closeQuoted() {
        if (inPlace_) closeInPlace(quotedView_);
        else closeField(buffer_);
    }

    void closeField(std::string_view value) {
        const size_t offset = copies_.size();
        copies_.append(value);  // before push clears the buffer value may view
        push({nullptr, offset, value.size(), true});
    }

    void push(const Field& f) {
        if (count_ == views_.size()) room(count_ + 1);
        if (f.copied) copied_ = true;
        else views_[count_] = {f.data, f.size};
        fields_[count_++] = f;
        buffer_.clear();
        hasPlain_ = false;
        quoted_ = false;
        inPlace_ = false;
        state_ = State::Start;
        yieldPoint();
    }

    const char separator_;
    State state_ = State::Start;
    std::string buffer_;
    std::string_view plain_;  // the unquoted field being read, in place
    bool hasPlain_ = false;
    bool quoted_ = false;
    std::string_view quotedView_;  // the quoted field, in place when inPlace_
    bool inPlace_ = false;
    // Reused from row to row; count_ are in use. The first inPlaceTo_
    // fields, cut before any quote of the row's first line, are views into
    // that line, kept in views_ alone; fields_ describes the others.
    std::vector<Field> fields_;
    std::vector<std::string_view> views_;
    size_t inPlaceTo_ = 0;
    bool whole_ = false;
    // Quoted texts of the row with their doubled quotes undone (see
    // unquote); never resized, so views into it hold.
    std::vector<char> unquoted_ = std::vector<char>(4 * kWindow);
    size_t used_ = 0;
    std::string copies_;
    bool copied_ = false;  // a field of the row is in copies_: fields() must map it
    size_t count_ = 0;
};

// The header line: the separator and the column names. A piece that makes
// no name leaves the names before it as the header.
char readHeader(Relation& r, std::string_view line) {
    const char separator = line.find(';') != std::string_view::npos ? ';' : ',';
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (std::string_view piece : splitAt(line, separator)) {
        std::string name = r.ValidName(Relation::CleanColumn(trimField(piece)));
        if (name.empty()) {
            r.header = Header::Make(std::move(names));
            throw RelationError("Invalid name", 102);
        }
        if (seen.insert(name).second) names.push_back(std::move(name));
        yieldPoint();
    }
    r.header = Header::Make(std::move(names));
    return separator;
}

[[noreturn]] void fieldCountError(int64_t line, size_t columns, size_t fields) {
    throw XPError("Read CSV field count in row not header count (line: " + std::to_string(line) +
                      ", header: " + std::to_string(columns) + ", fields:" + std::to_string(fields) + ")",
                  99);
}

// A list of lines (texts or views) handed out one by one.
template <typename List>
class ListLines {
public:
    explicit ListLines(const List& list) : list_(list) {}
    int64_t CountLines() const { return static_cast<int64_t>(list_.size()); }
    bool Next(std::string_view& line) {
        if (at_ == list_.size()) return false;
        line = list_[at_++];
        return true;
    }

private:
    const List& list_;
    size_t at_ = 0;
};

// The reader over any source of lines: a list, or a file's lines as they
// are read (ByteLines). Each line is fetched once and used before the next.
template <typename Lines>
void readLines(Relation& r, Lines& lines, bool lenient) {
    r.header = Header::Empty();
    r.tuples.RemoveAll();
    const int64_t total = lines.CountLines();
    RelationNotifier* notifier = r.Notifier.get();

    bool headerPending = true;
    std::optional<RowParser> parser;
    std::vector<std::string_view> padded;  // a lenient row's values
    // The rows go to the store as they come; their repeats are dropped
    // once all are in, or before an error leaves the rows read so far
    // (RowLoader).
    std::optional<RowLoader> loader;
    // step counts handled rows as the list that joins shorten would number
    // them, which the progress percentages follow; physical is the line in
    // the text, which error messages name.
    int64_t joins = 0;
    int64_t physical = 0;
    // A row whose fields are all in the parser, stored; and a row whose
    // first line is in the parser: its further lines while a quoted field
    // is open, its last field, then the row stored.
    // Inlined: a call per row cost more than the row's fields.
    const auto storeRow = [&](int64_t firstLine) __attribute__((always_inline)) {
        const size_t columns = r.header->size();
        if (parser->count() == columns) {
            uint64_t hash;
            TupleRef row = Tuple::Make(r.header, parser->fields(), hash);
            loader->add(std::move(row), hash);
        } else if (!lenient) {
            loader->finish();  // the rows before the bad one stay
            fieldCountError(firstLine + 1, columns, parser->count());
        } else {
            padded.assign(columns, std::string_view());
            const auto fields = parser->fields();
            for (size_t c = 0; c < columns && c < fields.size(); ++c) padded[c] = fields[c];
            loader->add(Tuple::Make(r.header, padded));
        }
        yieldPoint();
    };
    const auto finishRow = [&](int64_t firstLine, std::string_view& line) {
        while (parser->open()) {
            parser->keepFields();
            if (!lines.Next(line)) break;
            parser->continueField();
            parser->feed(line);
            ++physical;
            ++joins;
        }
        parser->endRow();
        storeRow(firstLine);
    };
    std::string_view line;
    int64_t reportAt = 0;  // the next step that is a multiple of kProgressStep
    for (int64_t step = 0;; ++step) {
        if constexpr (requires { lines.Plain(); }) {
            // A streamed row line taken straight from the bytes; a line due
            // for a progress report goes the general way.
            if (!headerPending && step != reportAt) {
                parser->beginRow();
                if (const size_t taken = parser->cutLine(lines.Plain())) {
                    lines.Take(taken);
                    if (parser->whole()) storeRow(physical++);
                    else finishRow(physical++, line);
                    continue;
                }
            }
        }
        if (step == reportAt) reportAt += kProgressStep;
        if (!lines.Next(line)) break;
        const int64_t lastIndex = total - 1 - joins;
        if (notifier != nullptr && lastIndex > kProgressStep && step % kProgressStep == 0) {
            notifier->SetMessage(static_cast<int64_t>(static_cast<double>(100 * step) /
                                                      static_cast<double>(lastIndex)));
        }
        const int64_t firstLine = physical++;
        if (headerPending) {
            if (!line.empty() && line.front() == '#') continue;
            parser.emplace(readHeader(r, line));
            headerPending = false;
            const auto expected = static_cast<size_t>(std::max<int64_t>(total - physical, 0));
            r.tuples.Reserve(expected);
            loader.emplace(r.tuples, expected);
            yieldPoint();
            continue;
        }

        parser->beginRow();
        parser->feedFirst(line);
        finishRow(firstLine, line);
    }
    if (loader) loader->finish();
}

}  // namespace

void SetCSV(Relation& r, const std::vector<std::string>& lines, bool lenient) {
    ListLines source(lines);
    readLines(r, source, lenient);
}

void SetCSV(Relation& r, std::string_view text, bool lenient) {
    const std::vector<std::string_view> list = CsvLines(text);
    ListLines source(list);
    readLines(r, source, lenient);
}

void ReadCSV(Relation& r, ByteSource& bytes, TextEncoding encoding, bool lenient, size_t chunk,
             ReadBuffer* storage) {
    ByteLines lines(bytes, encoding, chunk, storage);
    readLines(r, lines, lenient);
}

std::vector<std::string_view> CsvLines(std::string_view text) {
    std::vector<std::string_view> lines;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* start = begin;
    if (std::memchr(begin, '\r', text.size()) == nullptr) {
        // LF only, the common case: the library's memchr finds line ends fastest.
        while (const void* lf = std::memchr(start, '\n', static_cast<size_t>(end - start))) {
            const char* at = static_cast<const char*>(lf);
            lines.emplace_back(start, static_cast<size_t>(at - start));
            start = at + 1;
        }
        if (start != end) lines.emplace_back(start, static_cast<size_t>(end - start));
        return lines;
    }
    const char* p = begin;
    while (p != end) {
        // A plain loop: find_first_of would search its two-character set once per character.
        if (*p != '\n' && *p != '\r') {
            ++p;
            continue;
        }
        lines.emplace_back(start, static_cast<size_t>(p - start));
        p += (*p == '\r' && p + 1 != end && p[1] == '\n') ? 2 : 1;
        start = p;
    }
    if (start != end) lines.emplace_back(start, static_cast<size_t>(end - start));
    return lines;
}

}  // namespace vornic
