// Building headers: the name index, the name seeds and the set fingerprint.
#include "Header.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "expression/Errors.h"

namespace vornic {

namespace {

uint64_t mixName(std::string_view name) {
    uint64_t h = std::hash<std::string_view>{}(name);
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ULL;
    h ^= h >> 27;
    return h;
}

// The numbers not in use: those below `numbersUsed` that were given back,
// as a stack threaded through `nextFree` (no allocation when a header goes).
std::mutex numbersLock;
uint32_t numbersUsed = 0;
uint32_t freeTop = UINT32_MAX;
uint32_t* nextFree = nullptr;

// The two tables, mapped on the first header as address space the system
// backs page by page when touched, and kept for the life of the program.
// Not static arrays, which would cost the same in a plain build: a leak
// checker reads every global at exit looking for pointers, and 192 MiB of
// untouched tables took each checked run most of a second.
void mapTables(const Header**& numbered) {
    const size_t bytes = Header::kMaxNumbers * (sizeof(const Header*) + sizeof(uint32_t));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    numbered = static_cast<const Header**>(p);
    nextFree = reinterpret_cast<uint32_t*>(numbered + Header::kMaxNumbers);
}

}  // namespace

const Header** Header::numbered_ = nullptr;

void Header::takeNumber() {
    const std::lock_guard<std::mutex> guard(numbersLock);
    if (numbered_ == nullptr) mapTables(numbered_);
    if (freeTop != UINT32_MAX) {
        number_ = freeTop;
        freeTop = nextFree[freeTop];
    } else {
        if (numbersUsed == kMaxNumbers) throw std::bad_alloc();
        number_ = numbersUsed++;
    }
    numbered_[number_] = this;
}

Header::~Header() {
    const std::lock_guard<std::mutex> guard(numbersLock);
    numbered_[number_] = nullptr;
    nextFree[number_] = freeTop;
    freeTop = number_;
}

Header::Header(std::vector<std::string> names) : names_(std::move(names)) {
    index_.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) {
        if (!index_.emplace(names_[i], static_cast<uint32_t>(i)).second) {
            throw InvalidArgumentError("Duplicate column name " + names_[i]);
        }
        nameSetHash_ += mixName(names_[i]);
        layoutHash_ = (layoutHash_ ^ mixName(names_[i])) * 0x9e3779b97f4a7c15ULL + i;
    }
    nameSeeds_.reserve(names_.size());
    for (const std::string& name : names_) {
        nameSeeds_.push_back({XXH3_64bits(name.data(), name.size()),
                              XXH3_64bits_withSeed(name.data(), name.size(), 0x5851F42D4C957F2DULL)});
    }
    takeNumber();
}

HeaderRef Header::Make(std::vector<std::string> names) { return HeaderRef(new Header(std::move(names))); }

HeaderRef Header::MakeJoined(std::vector<std::string> names, HeaderRef partner, std::vector<uint32_t> partnerColumns) {
    if (partnerColumns.size() > names.size()) throw InvalidArgumentError("More partner columns than columns");
    for (uint32_t c : partnerColumns) {
        if (c >= partner->size()) throw InvalidArgumentError("Partner column outside the partner's header");
    }
    auto* h = new Header(std::move(names));
    h->partner_ = std::move(partner);
    h->partnerColumns_ = std::move(partnerColumns);
    return HeaderRef(h);
}

HeaderRef Header::Empty() {
    static const HeaderRef empty = Make({});  // shared: it never changes
    return empty;
}

size_t Header::indexOf(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? npos : it->second;
}

bool Header::SameNames(const Header& other) const {
    if (this == &other) return true;
    if (names_.size() != other.names_.size() || nameSetHash_ != other.nameSetHash_) return false;
    for (const std::string& n : names_) {
        if (!other.contains(n)) return false;
    }
    return true;
}

bool Header::StartsWith(const Header& prefix) const {
    return this == &prefix || (prefix.size() <= size() && std::equal(prefix.begin(), prefix.end(), begin()));
}

HeaderRef Header::With(std::string name) const {
    std::vector<std::string> names = names_;
    names.push_back(std::move(name));
    return Make(std::move(names));
}

}  // namespace vornic
