/*
 * Writes a result as gauges in the OpenMetrics text form. WriteOpenMetrics goes through the
 * collection's outcome, its identity, the record counts per category and, when asked for, the
 * entries, and passes everything through one CMetricsText. That object holds the current family
 * and the labels common to all samples, so Family has to be called before the samples that belong
 * to it, and End after the last of them. Entry rows are first merged by SeriesOf, so that an entry
 * that ran more than once gives one sample per family.
 */
#include "host/output/OpenMetricsWriter.h"

#include <stdio.h>

#include <map>
#include <tuple>
#include <vector>

#include "host/output/CollectionOutcome.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

const char kEntryLabels[] = "category, library and entry";

// A label value: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& utf8) {
  // Going byte by byte is enough for UTF-8: the bytes of a longer character are all 0x80 or above
  // and so never equal one of the three that are escaped.
  std::string out;
  for (char c : utf8) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Seconds(double seconds, int decimals) {
  char text[48];
  // Fixed notation keeps small and large values free of exponents: 0.25 with 6 decimals gives
  // 0.250000.
  snprintf(text, sizeof(text), "%.*f", decimals, seconds);
  return text;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
long DaysFromCivil(long year, unsigned month, unsigned day) {
  // The year is taken to begin in March, so January and February belong to the year before and a
  // leap day falls at its very end, where it shifts no other month.
  year -= month <= 2 ? 1 : 0;
  long era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Months count from March as 0, and the 153 days of each five-month run give the days before the
  // month. For 1970-01-01 the month is 10, and (153 * 10 + 2) / 5 gives day 306 of year 1969.
  unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // A 400-year era has 146097 days, and 719468 is the count at 1970-01-01. That date gives 4 *
  // 146097 + 135080 - 719468 = 0; 2026-12-24 gives 20811.
  return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

// "2026-12-24T07:30:00.125Z" as seconds since 1970; false for any other text.
bool UtcSeconds(const std::string& text, double* seconds) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  char zone = 0;
  int used = 0;
  // Eight conversions must succeed; %n is not among those counted. It stores how much was read,
  // and comparing that with the size rejects text after the zone letter. Second 60 is let through
  // for leap seconds.
  if (sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%3u%c%n", &year, &month, &day, &hour, &minute, &second,
             &millisecond, &zone, &used) != 8 ||
      zone != 'Z' || static_cast<size_t>(used) != text.size() || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  double days = static_cast<double>(DaysFromCivil(year, month, day));
  *seconds = days * 86400.0 + hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0;
  return true;
}

// Writes families of gauges; a family's HELP and TYPE lines come with its first sample, so a
// family without samples leaves no trace.
class CMetricsText {
public:
  // common: labels of every sample (name="value",... or "").
  CMetricsText(COutputSink& out, const std::string& common) : m_out(out), m_common(common) {}

  // Nothing is written yet. A heading still waiting from a family without samples is simply
  // replaced.
  void Family(const char* name, const std::string& help) {
    m_name = name;
    m_heading = "# HELP " + m_name + " " + help + "\n# TYPE " + m_name + " gauge\n";
  }
  // labels: name="value",... or "".
  void Sample(const std::string& labels, const std::string& value) {
    // Clearing the heading after writing it keeps HELP and TYPE to one appearance, however many
    // samples follow.
    if (!m_heading.empty()) m_out.Write(m_heading);
    m_heading.clear();
    // The comma is needed only when both parts have labels; with neither, the braces are left out
    // too.
    std::string all = m_common.empty() || labels.empty() ? m_common + labels : m_common + "," + labels;
    m_out.Write(m_name + (all.empty() ? "" : "{" + all + "}") + " " + value + "\n");
  }
  void End() { m_out.Write("# EOF\n"); }

private:
  COutputSink& m_out;
  std::string m_common;
  std::string m_name;
  std::string m_heading;  // of the family whose first sample is still to come
};

// The entries as series: one per category, library and entry, in the order they ran.
struct EntrySeries {
  std::string labels;
  bool succeeded = true;
  double seconds = 0;
  long records = 0;  // -1: not known
};

std::vector<EntrySeries> SeriesOf(const std::vector<EntryRow>& rows, unsigned cp) {
  std::vector<EntrySeries> series;
  std::map<std::tuple<std::string, std::string, std::string>, size_t> index;
  for (const EntryRow& row : rows) {
    auto key = std::make_tuple(row.category, row.library, row.entry);
    auto found = index.find(key);
    // The first row with a key fixes the place and labels of the series; later rows with the same
    // key only add to it.
    if (found == index.end()) {
      found = index.emplace(key, series.size()).first;
      EntrySeries added;
      added.labels = "category=\"" + LabelValue(row.category) + "\",library=\"" +
                     LabelValue(LibraryFileName(ToUtf8(row.library, cp))) + "\",entry=\"" + LabelValue(ToUtf8(row.entry, cp)) + "\"";
      series.push_back(added);
    }
    // Taken after the push_back, which may move the elements and would leave an earlier reference
    // dangling.
    EntrySeries& one = series[found->second];
    // One failed run marks the whole series as failed, whatever the others gave.
    one.succeeded = one.succeeded && EntrySucceeded(row);
    one.seconds += row.milliseconds / 1000.0;
    // An unknown count stays unknown: rows with 3 and 4 records give 7, but 3, -1 and 4 give -1,
    // since a partial sum would pass for the real number.
    one.records = one.records < 0 || row.records < 0 ? -1 : one.records + row.records;
  }
  return series;
}

void WriteEntryFamilies(const CollectedResult& result, unsigned cp, CMetricsText& text) {
  std::vector<EntrySeries> series = SeriesOf(result.entries, cp);
  text.Family("veldrask_entry_success",
              std::string("1 when the add-on entry gave its records or had none, 0 when it failed; by ") + kEntryLabels);
  for (const EntrySeries& one : series) text.Sample(one.labels, one.succeeded ? "1" : "0");
  text.Family("veldrask_entry_duration_seconds",
              std::string("Time the add-on entry took in its own procedure; by ") + kEntryLabels);
  for (const EntrySeries& one : series) text.Sample(one.labels, Seconds(one.seconds, 6));
  text.Family("veldrask_entry_records", std::string("Records the add-on entry contributed; by ") + kEntryLabels);
  for (const EntrySeries& one : series) {
    // A series with an unknown count has no sample here, though it still appears in the two
    // families before; if all are unknown, the heading is missing as well.
    if (one.records >= 0) text.Sample(one.labels, std::to_string(one.records));
  }
}

void WriteIdentityFamilies(const ResultIdentity& identity, CMetricsText& text) {
  text.Family("veldrask_collection_duration_seconds", "How long the collection took");
  // Microseconds become seconds with all six digits kept: 1234567 gives 1.234567.
  text.Sample("", Seconds(static_cast<double>(identity.durationMicroseconds) / 1e6, 6));
  double started = 0;
  // A time that cannot be read leaves out just this family; the duration and the info sample are
  // written all the same.
  if (UtcSeconds(identity.collectedAt, &started)) {
    text.Family("veldrask_collection_timestamp_seconds", "When the collection started, in seconds since 1970 (UTC)");
    text.Sample("", Seconds(started, 3));
  }
  text.Family("veldrask_info", "The machine that collected and its identity, the module and the host; always 1");
  // Texts cannot be gauge values, so they travel as labels on a constant 1.
  text.Sample("machine=\"" + LabelValue(identity.machine) + "\",machine_id=\"" + LabelValue(identity.machineId) +
                  "\",module=\"" + LabelValue(identity.moduleName) +
                  "\",module_version=\"" + LabelValue(identity.moduleVersion) + "\",host_version=\"" +
                  LabelValue(identity.hostVersion) + "\"",
              "1");
}

}  // namespace

void WriteOpenMetrics(const CollectedResult& result, bool entryTable, COutputSink& out, const std::string& schedule) {
  unsigned cp = RecordCodePage(result);
  // The schedule becomes a label of every sample; an empty name adds none.
  CMetricsText text(out, schedule.empty() ? std::string() : "schedule=\"" + LabelValue(schedule) + "\"");
  // Without entry information there is no outcome to report, so the family is left out and not
  // given as 0.
  if (result.hasEntries) {
    text.Family("veldrask_collection_success",
                "1 when every add-on entry of the collection succeeded, 0 when one failed");
    text.Sample("", OutcomeOf(result) == CollectionOutcome::kSuccess ? "1" : "0");
  }
  if (result.hasIdentity) WriteIdentityFamilies(result.identity, text);
  text.Family("veldrask_category_records", "Top records collected per category");
  for (const CollectedCategory& category : result.categories) {
    text.Sample("category=\"" + LabelValue(category.name) + "\"", std::to_string(category.recordCount));
  }
  if (entryTable && result.hasEntries) WriteEntryFamilies(result, cp, text);
  // The end mark closes the exposition, so any further family has to be written above this call.
  text.End();
}
