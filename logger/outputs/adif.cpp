// The ADIF export (see adif.h).
#include "logger/outputs/adif.h"

#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/parameters.h"
#include "logger/outputs/outputfile.h"
#include "toolkit/utility.h"

namespace {
// Builds the whole ADIF export in memory and hands the finished string to the shared output
// writer. ExportAdif asks AdifText for the header and the slots from 1 up to NextQso; AdifText
// joins what AdifQso gives for each slot, and AdifQso makes its tags through AdifField. Nothing is
// kept between calls.
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

std::string AdifField(std::string_view name, std::string_view data, std::string_view type) {
  std::string field = "<";
  // The count comes from the data as passed in, so callers strip blanks first: "PA0ABC" gives
  // "<call:6>PA0ABC ". The closing blank lies outside the count.
  field.append(name).append(":").append(std::to_string(data.size()));
  if (!type.empty()) field.append(":").append(type);
  field.append(">").append(data).append(" ");
  return field;
}

std::string AdifBand(std::string_view band) {
  // "160" needs its own case because the rule below keeps two characters and would give "16m".
  if (band == "160") return "160m";
  return std::string(band.substr(0, 2)) + "m" + std::string(band.size() > 3 ? band.substr(3) : "");
}

std::string AdifQso(const QsoRecord& r) {
  std::string lines;
  lines += AdifField("call", RemoveChar(r.Call.view(), ' '));
  lines += AdifField("qso_date", FullDate(r.Date.view()), "d");
  lines += AdifField("time_on", r.Utc.view());
  lines += AdifField("band", AdifBand(r.Band.view()));
  lines += kCrLf;
  lines += AdifField("mode", RemoveChar(r.Mode.view(), ' '));
  lines += AdifField("rst_sent", RemoveChar(r.Rs.view(), ' '));
  lines += AdifField("rst_rcvd", RemoveChar(r.Rr.view(), ' '));
  lines += "<eor>";
  lines += kCrLf;
  lines += kCrLf;
  return lines;
}

std::string AdifText(std::string_view own_call, std::string_view today) {
  // ADIF readers take a file that starts with "<" as having no header, so free text must come
  // first.
  std::string text = "Export from MORLIK ver ";
  text.append(kVersionText).append(" *** ").append(own_call).append(" *** ").append(today).append(" <eoh>");
  text += kCrLf;
  for (std::uint16_t n = 1; n < NextQso(); ++n) text += AdifQso(Slot(n));
  return text;
}

bool ExportAdif() {
  const std::string name = ContestFileName(".ADI");
  return WriteOutputFile(name, AdifText(Params().StationCall.view(), TodayDdMmYy()), "ADIF");
}
