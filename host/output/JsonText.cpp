#include "host/output/JsonText.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";
const char kHexDigits[] = "0123456789abcdef";

// Per byte: 0 when it stands for itself in a JSON string, else what follows the reverse solidus
// ('u' for \u00xx). Bytes from 0x80 are looked at as UTF-8.
struct CEscapes {
  char after[128];
  bool plain[256];
  CEscapes() {
    for (int c = 0; c < 256; ++c) {
      char e = 0;
      if (c < 0x20) e = 'u';
      if (c == '"' || c == '\\') e = static_cast<char>(c);
      if (c < 128) after[c] = e;
      plain[c] = c < 0x80 && e == 0;
    }
    after['\b'] = 'b';
    after['\t'] = 't';
    after['\n'] = 'n';
    after['\f'] = 'f';
    after['\r'] = 'r';
  }
};
const CEscapes kEscapes;

// A text being built, written as the sink is.
class CTextOutput {
public:
  explicit CTextOutput(std::string* text) : m_text(text) {}
  void Write(const char* data, size_t size) { m_text->append(data, size); }
  void Put(char c) { m_text->push_back(c); }
  char* Room(size_t size) {
    m_at = m_text->size();
    m_text->resize(m_at + size);
    return &(*m_text)[m_at];
  }
  void Advance(size_t size) { m_text->resize(m_at + size); }

private:
  std::string* m_text;
  size_t m_at = 0;
};

// A character below 0x80 as the JSON string holds it.
template <class Out>
inline void PutAscii(Out& out, unsigned char c) {
  char e = kEscapes.after[c];
  if (e == 0) {
    out.Put(static_cast<char>(c));
    return;
  }
  char* at = out.Room(6);
  at[0] = '\\';
  at[1] = e;
  if (e != 'u') {
    out.Advance(2);
    return;
  }
  at[2] = '0';
  at[3] = '0';
  at[4] = kHexDigits[c >> 4];
  at[5] = kHexDigits[c & 0xF];
  out.Advance(6);
}

// The run of bytes from text that stand for themselves.
inline size_t PlainRun(const unsigned char* text, size_t length) {
  size_t n = 0;
  while (n < length && kEscapes.plain[text[n]]) ++n;
  return n;
}

// At text (left > 0 bytes, text[0] >= 0x80): the length of the well-formed UTF-8 character
// there, or 0 with *skip the bytes of the ill-formed part that U+FFFD stands for: the first
// byte when it cannot begin a character, else the bytes before the one that does not continue
// it (that byte is read anew), or all that is left when the text ends inside the character.
size_t WellFormed(const unsigned char* text, size_t left, size_t* skip) {
  unsigned char lead = text[0];
  size_t need;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *skip = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (k >= left) {
      *skip = left;
      return 0;
    }
    unsigned char c = text[k];
    if (c < low || c > high) {
      *skip = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return need + 1;
}

// text escaped, between a JSON string's quotation marks: the bytes below 0x80 here, and from
// each byte from 0x80 on, the part that beyondAscii(at, left) writes, returning its length.
template <class Out, class BeyondAscii>
void PutEscaped(Out& out, const char* text, size_t length, BeyondAscii beyondAscii) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    size_t run = PlainRun(p + i, length - i);
    if (run > 0) {
      out.Write(text + i, run);
      i += run;
    } else if (p[i] < 0x80) {
      PutAscii(out, p[i++]);
    } else {
      i += beyondAscii(text + i, length - i);
    }
  }
}

// UTF-8 bytes, each ill-formed part as U+FFFD.
template <class Out>
void PutJsonBytes(Out& out, const char* utf8, size_t length) {
  PutEscaped(out, utf8, length, [&out](const char* at, size_t left) {
    size_t skip = 0;
    size_t size = WellFormed(reinterpret_cast<const unsigned char*>(at), left, &skip);
    if (size == 0) {
      out.Write(kReplacement, 3);
      return skip;
    }
    out.Write(at, size);
    return size;
  });
}

// Times to the microsecond they are measured in, so that a sum of steps prints as 0.168, not
// 0.16799999999999998.
double Milliseconds(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace

void PutJsonString(COutputSink& out, const char* utf8, size_t length) {
  out.Put('"');
  PutJsonBytes(out, utf8, length);
  out.Put('"');
}

std::string JsonQuoted(const std::string& utf8) {
  std::string text;
  text.reserve(utf8.size() + 2);
  CTextOutput out(&text);
  out.Put('"');
  PutJsonBytes(out, utf8.data(), utf8.size());
  out.Put('"');
  return text;
}

std::string MachineIdJson(const ResultIdentity& identity) {
  return identity.machineId.empty() ? std::string("null") : JsonQuoted(identity.machineId);
}

void PutJsonText(COutputSink& out, const char* text, size_t length, CTextDecoder& decoder) {
  out.Put('"');
  // One character converted, then escaped as its UTF-8 bytes would be.
  PutEscaped(out, text, length, [&out, &decoder](const char* at, size_t left) {
    char utf8[CTextDecoder::kLongest];
    size_t size = 0;
    size_t taken = decoder.Next(at, left, utf8, &size);
    PutJsonBytes(out, utf8, size);
    return taken;
  });
  out.Put('"');
}

std::string CompactJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonNumber(double value) { return CompactJson(nlohmann::json(value)); }

void PutRecordOpening(COutputSink& out, const ArchivedRecord& record, bool linked, CTextDecoder& decoder) {
  out.Write("{\"name\": ");
  PutJsonText(out, record.name, record.nameLength, decoder);
  out.Write(", \"value\": ");
  PutJsonText(out, record.value, record.valueLength, decoder);
  out.Write(", \"attributes\": ");
  out.WriteDecimal(record.attributes);
  if (linked) {
    out.Write(", \"order\": ");
    out.WriteDecimal(record.attributes >> 24);
  }
  out.Write(", \"children\": [");
}

void PutIdentityMembers(COutputSink& out, const ResultIdentity& identity, const char* separator) {
  out.Write("\"machine\": ");
  PutJsonString(out, identity.machine);
  out.Write(separator);
  out.Write("\"machineId\": ");
  out.Write(MachineIdJson(identity));
  out.Write(separator);
  out.Write("\"collectedAt\": ");
  PutJsonString(out, identity.collectedAt);
  out.Write(separator);
  out.Write("\"durationMs\": ");
  out.Write(JsonNumber(static_cast<double>(identity.durationMicroseconds) / 1000.0));
  out.Write(separator);
  out.Write("\"module\": {\"description\":");
  PutJsonString(out, identity.moduleDescription);
  out.Write(",\"name\":");
  PutJsonString(out, identity.moduleName);
  out.Write(",\"version\":");
  PutJsonString(out, identity.moduleVersion);
  out.Write("}");
  out.Write(separator);
  out.Write("\"host\": {\"version\":");
  PutJsonString(out, identity.hostVersion);
  out.Write("}");
}

void PutEntryMembers(COutputSink& out, const EntryRow& row, CTextDecoder& decoder, const char* separator,
                     const char* colon) {
  auto name = [&](const char* member, bool first) {
    if (!first) out.Write(separator);
    out.Put('"');
    out.Write(member);
    out.Put('"');
    out.Write(colon);
  };
  name("category", true);
  PutJsonString(out, row.category);
  name("description", false);
  PutJsonText(out, row.description.data(), row.description.size(), decoder);
  name("entry", false);
  PutJsonText(out, row.entry.data(), row.entry.size(), decoder);
  // The file name is found in the path's UTF-8 form, where a "\\" is never part of another
  // character.
  std::string path;
  decoder.Append(row.library.data(), row.library.size(), &path);
  name("library", false);
  PutJsonString(out, LibraryFileName(path));
  name("libraryPath", false);
  PutJsonString(out, path);
  name("milliseconds", false);
  out.Write(JsonNumber(Milliseconds(row.milliseconds)));
  name("outcome", false);
  PutJsonString(out, row.outcome);
  name("recordMilliseconds", false);
  out.Write(JsonNumber(Milliseconds(row.recordMilliseconds)));
  name("records", false);
  if (row.records < 0) {
    out.Write("null");
  } else {
    out.WriteDecimal(static_cast<uint64_t>(row.records));
  }
}
