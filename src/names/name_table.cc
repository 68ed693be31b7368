#include "names/name_table.h"

#include <cstring>

#include "context.h"
#include "util/latin1.h"

namespace quv {
namespace {

constexpr std::size_t FIRST_SLOTS = 1024;

std::string_view cut(std::string_view s) { return s.substr(0, NAME_LENGTH); }

template <typename T>
uint64_t load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t mix(uint64_t a, uint64_t b) {
  unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// A hash of a cut name (at most 36 bytes), taken eight bytes at a time; the
// last one to seven bytes are read as two overlapping words or three bytes.
uint64_t key_hash(std::string_view key) {
  const char* p = key.data();
  std::size_t n = key.size();
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  for (; n >= 8; p += 8, n -= 8) h = mix(h ^ load<uint64_t>(p), 0xbf58476d1ce4e5b9ull);
  uint64_t tail = 0;
  if (n >= 4) tail = load<uint32_t>(p) << 32 | load<uint32_t>(p + n - 4);
  else if (n > 0) tail = uint64_t{static_cast<unsigned char>(p[0])} << 16 |
                         uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]);
  return mix(h ^ tail, 0x94d049bb133111ebull);
}

// A record: kind, source length, target length, source bytes, target bytes.
// A record whose name was registered anew keeps its bytes, for the views of
// its target, but its kind byte marks it as replaced.
constexpr std::size_t RECORD_HEAD = 3;
constexpr uint8_t RECORD_REPLACED = 255;
constexpr uint64_t REF_MASK = (uint64_t{1} << 40) - 1;

// The position of the record of an occupied slot, and the record there.
uint64_t slot_ref(uint64_t s) { return (s & REF_MASK) - 1; }
const char* record(const NameTable& t, uint64_t ref) {
  return t.blocks[ref / NameTable::BLOCK].get() + ref % NameTable::BLOCK;
}
char* record(NameTable& t, uint64_t ref) { return t.blocks[ref / NameTable::BLOCK].get() + ref % NameTable::BLOCK; }
std::size_t record_size(const char* r) { return RECORD_HEAD + static_cast<uint8_t>(r[1]) + static_cast<uint8_t>(r[2]); }
std::string_view record_source(const char* r) { return {r + RECORD_HEAD, static_cast<uint8_t>(r[1])}; }
std::string_view record_target(const char* r) {
  return {r + RECORD_HEAD + static_cast<uint8_t>(r[1]), static_cast<uint8_t>(r[2])};
}

uint64_t slot_tag(uint64_t h) { return h & ~REF_MASK; }

// The number of the slot that holds "key" (already cut), or of the empty
// slot where it belongs.
std::size_t find_slot(const NameTable& t, std::string_view key, uint64_t h) {
  const std::size_t mask = t.slots.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    uint64_t s = t.slots[i];
    if (s == 0 || ((s & ~REF_MASK) == slot_tag(h) && record_source(record(t, slot_ref(s))) == key))
      return i;
  }
}

// The filter word of a hash takes its low bits, the three bits set in it
// bits 46 to 63, so that both stay independent for any table size.
uint64_t& filter_word(NameTable& t, uint64_t h) { return t.filter[h & (t.filter.size() - 1)]; }
uint64_t filter_bits(uint64_t h) { return 1ull << (h >> 58) | 1ull << (h >> 52 & 63) | 1ull << (h >> 46 & 63); }

// The record of a name, in the table or below it, or null.
const char* find_record(const NameTable& table, std::string_view name) {
  std::string_view key = cut(name);
  uint64_t h = key_hash(key), bits = filter_bits(h);
  for (const NameTable* t = &table; t != nullptr; t = t->base) {
    if (t->slots.empty() || (t->filter[h & (t->filter.size() - 1)] & bits) != bits) continue;
    uint64_t s = t->slots[find_slot(*t, key, h)];
    if (s != 0) return record(*t, slot_ref(s));
  }
  return nullptr;
}

// Doubles the slot array and the filter and puts every name back. The
// records are read in the order they were written, not in slot order, as
// the memory of a large table is read fastest that way.
// Both arrays are made before either is replaced: where memory runs out,
// the table stays as it was.
void grow(NameTable& t) {
  std::vector<uint64_t> slots(t.slots.empty() ? FIRST_SLOTS : t.slots.size() * 2, 0);
  std::vector<uint64_t> filter(slots.size() / 16, 0);
  t.slots.swap(slots);
  t.filter.swap(filter);
  const std::size_t mask = t.slots.size() - 1;
  for (std::size_t b = 0; b < t.blocks.size(); ++b) {
    const char* block = t.blocks[b].get();
    const std::size_t used = b + 1 < t.blocks.size() ? t.block_ends[b] : t.block_used;
    for (std::size_t at = 0; at < used; at += record_size(block + at)) {
      if (static_cast<uint8_t>(block[at]) == RECORD_REPLACED) continue;
      uint64_t h = key_hash(record_source(block + at));
      std::size_t i = h & mask;
      while (t.slots[i] != 0) i = (i + 1) & mask;
      t.slots[i] = slot_tag(h) | (b * NameTable::BLOCK + at + 1);
      filter_word(t, h) |= filter_bits(h);
    }
  }
}

// Writes a new record and returns its position. Where memory runs out,
// the table stays as it was.
uint64_t add_record(NameTable& t, std::string_view source, std::string_view target, NameKind kind) {
  const std::size_t size = RECORD_HEAD + source.size() + target.size();
  if (t.block_used + size > NameTable::BLOCK) {
    auto block = std::make_unique_for_overwrite<char[]>(NameTable::BLOCK);
    if (!t.blocks.empty() && t.block_ends.size() == t.block_ends.capacity())
      t.block_ends.reserve(2 * t.block_ends.size() + 1);
    t.blocks.push_back(std::move(block));
    if (t.blocks.size() > 1) t.block_ends.push_back(static_cast<uint32_t>(t.block_used));
    t.block_used = 0;
  }
  char* r = t.blocks.back().get() + t.block_used;
  // The target may be a view of an older record; records never move.
  r[0] = static_cast<char>(kind);
  r[1] = static_cast<char>(source.size());
  r[2] = static_cast<char>(target.size());
  source.copy(r + RECORD_HEAD, source.size());
  target.copy(r + RECORD_HEAD + source.size(), target.size());
  uint64_t ref = (t.blocks.size() - 1) * NameTable::BLOCK + t.block_used;
  t.block_used += size;
  return ref;
}

}  // namespace

void copy_capitalised(char* dst, std::string_view name) {
  const char* const src = name.data();
  const std::size_t n = name.size();
  if (n < 8) {
    bool start = n > 2;
    for (std::size_t i = 0; i < n; ++i) {
      const char ch = src[i];
      dst[i] = start && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
      start = n > 2 && ch == '_';
    }
    return;
  }
  // Eight bytes at a time: a mask of the letters a to z, a mask of the
  // bytes that follow a "_" or start the name, and 32 off where both meet.
  // Bytes from 128 up are neither, so "ß" (223, "_" + 128) is no "_".
  constexpr uint64_t BYTES_ONES = 0x0101010101010101u, BYTES_LOW7 = 0x7F7F7F7F7F7F7F7Fu, BYTES_HIGH = 0x8080808080808080u;
  const auto block = [&](std::size_t at) {
    uint64_t x;
    std::memcpy(&x, src + at, 8);
    const uint64_t ascii = ~x & BYTES_HIGH, x7 = x & BYTES_LOW7;
    const uint64_t t = x7 ^ (BYTES_ONES * '_');
    const uint64_t underscore = ~((t + BYTES_LOW7) | t) & ascii;
    const uint64_t letter = (x7 + BYTES_ONES * (0x80 - 'a')) & ~(x7 + BYTES_ONES * (0x80 - 'z' - 1)) & ascii;
    const uint64_t before = at == 0 || src[at - 1] == '_' ? 0x80u : 0u;
    x -= ((underscore << 8 | before) & letter) >> 2;
    std::memcpy(dst + at, &x, 8);
  };
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) block(at);
  if (at < n) block(n - 8);  // the last bytes again, with those before them
}

void register_name(Context& c, std::string_view source, std::string_view target, NameKind kind) {
  if (reporting(c)) note_registered(c, source);
  register_in(c.names, source, target, kind);
}

// The record is written before the slot changes: where memory runs out,
// the table stays as it was (only its log may lack the name).
void register_in(NameTable& t, std::string_view source, std::string_view target, NameKind kind) {
  if ((t.count + 1) * 2 > t.slots.size()) grow(t);
  std::string_view key = cut(source);
  uint64_t h = key_hash(key);
  uint64_t& s = t.slots[find_slot(t, key, h)];
  const uint64_t ref = add_record(t, key, cut(target), kind);
  if (s == 0) {
    ++t.count;
    filter_word(t, h) |= filter_bits(h);
  } else {
    record(t, slot_ref(s))[0] = static_cast<char>(RECORD_REPLACED);
  }
  s = slot_tag(h) | (ref + 1);
  if (t.log != nullptr) {
    const char* r = record(t, ref);
    t.log->push_back({record_source(r), record_target(r), kind});
  }
}

std::string_view find_target(const Context& c, std::string_view name) {
  const char* r = find_record(c.names, name);
  return r ? record_target(r) : std::string_view();
}

NameKind lookup_kind(const Context& c, std::string_view name) {
  const char* r = find_record(c.names, name);
  return r ? static_cast<NameKind>(r[0]) : KIND_NONE;
}

std::string translate_in(const NameTable& t, std::string_view name) {
  const char* r = find_record(t, name);
  const std::string_view target = r ? record_target(r) : std::string_view();
  if (target.empty()) {
    std::string result(name.size(), '\0');
    copy_capitalised(result.data(), name);
    return result;
  }
  // A name the target system has no equivalent for keeps its source name
  // visible behind the marker, so an author can find it.
  std::string result;
  result.reserve(target.size() + 1 + name.size());
  result.append(target);
  if (target == UNSUPPORTED) result.append(1, '_').append(name);
  return result;
}

std::string translate_name(Context& c, std::string_view name) {
  if (reporting(c) && find_target(c, name) == UNSUPPORTED) report(c, WARN_UNSUPPORTED_NAME, locate(c, name), name);
  return translate_in(c.names, name);
}

void append_name(Context& c, std::string_view name) {
  std::string_view target = find_target(c, name);
  if (!target.empty()) {
    append_text(c, target);
    if (target != UNSUPPORTED) return;
    if (reporting(c)) report(c, WARN_UNSUPPORTED_NAME, locate(c, name), name);
    append_byte(c, '_');
    append_text(c, name);
    return;
  }
  ChunkBuffer& cb = c.chunks;
  if (name.size() > cb.bytes.size() - cb.chunk_pos) cb.grow(name.size());
  copy_capitalised(cb.bytes.data() + cb.chunk_pos, name);
  cb.chunk_pos += name.size();
}

}  // namespace quv
