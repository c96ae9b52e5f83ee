// Pieces of the JSON forms, shared by the document and the line forms, so that both escape and
// lay out records alike. The Put functions write straight into the sink: no text is copied on
// its way but into the sink's buffer.
//
// Strings are escaped as the JSON library writes them (compact, UTF-8 kept): quotation mark,
// reverse solidus, \b \t \n \f \r, other characters below 0x20 as \u00xx; bytes that are not
// UTF-8 become U+FFFD, one for each ill-formed part (a byte that cannot begin a character, or a
// character cut short, which then ends before the byte that cut it).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/output/ArchivedRecords.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultModel.h"

class CTextDecoder;

// utf8 as a JSON string.
void PutJsonString(COutputSink& out, const char* utf8, size_t length);
inline void PutJsonString(COutputSink& out, const std::string& utf8) { PutJsonString(out, utf8.data(), utf8.size()); }
// The same as a text of its own.
std::string JsonQuoted(const std::string& utf8);
// value as compact JSON text, as the JSON library writes it; bytes of its strings that are not
// UTF-8 become U+FFFD.
std::string CompactJson(const nlohmann::json& value);
// text in the decoder's code page as a JSON string of its UTF-8 form (as ToUtf8 converts it).
void PutJsonText(COutputSink& out, const char* text, size_t length, CTextDecoder& decoder);
// A number as the JSON library writes it (shortest form that reads back the same: 4.7, 5.0).
std::string JsonNumber(double value);
// A record's object up to its children array's "[": name, value, attributes, and for a top
// record that a chain links, its entry order.
void PutRecordOpening(COutputSink& out, const ArchivedRecord& record, bool linked, CTextDecoder& decoder);
// The machine's identity as a JSON value: its text, or null when it is not known.
std::string MachineIdJson(const ResultIdentity& identity);
// The identity's members, separator between one and the next: machine, machineId,
// collectedAt, durationMs, module {description, name, version}, host {version}.
void PutIdentityMembers(COutputSink& out, const ResultIdentity& identity, const char* separator);
// The members of one row of the entry table in the order of their names, each name and value
// joined by colon and each member separated by separator ("," and ":" for the compact object);
// library (its file name), libraryPath (as registered), entry and description from the
// decoder's code page.
void PutEntryMembers(COutputSink& out, const EntryRow& row, CTextDecoder& decoder, const char* separator,
                     const char* colon);

// Writes the records of category as JSON objects, each opened by PutRecordOpening (the top
// records with their entry order when orderInTop and the category is linked), walked without
// recursion. layout writes what comes around them:
//   layout.Before(record, depth, first): before the record at depth (0: a top record); first:
//     the first top record of the category, or the first child of its parent;
//   layout.AfterChildren(depth): after the last child of a record at depth, closing that record.
// A record without children is closed right after its opening. Records that are not whole fail
// out, so that nothing of them is taken for a result.
template <class Layout>
void WriteRecordObjects(const CollectedCategory& category, CTextDecoder& decoder, bool orderInTop, Layout& layout,
                        COutputSink& out) {
  std::vector<char> wroteChild;  // per open record that has children
  bool firstTop = true;
  bool linkedTop = orderInTop && category.linked;
  bool whole = WalkArchivedRecords(
      category.records, category.recordCount,
      [&](const ArchivedRecord& record, size_t depth) {
        bool first = depth == 0 ? firstTop : !wroteChild.back();
        if (depth == 0) {
          firstTop = false;
        } else {
          wroteChild.back() = 1;
        }
        layout.Before(record, depth, first);
        PutRecordOpening(out, record, linkedTop && depth == 0, decoder);
        if (record.childCount > 0) {
          wroteChild.push_back(0);
        } else {
          out.Write("]}", 2);
        }
      },
      [&](size_t depth) {
        wroteChild.pop_back();
        layout.AfterChildren(depth);
      });
  if (!whole) out.Fail("the records of category " + category.name + " are not whole");
}
