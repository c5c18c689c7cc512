// The native functions of the datetime and duration types, declared in
// tools/natives/time.txt.

#include <optional>
#include <string>
#include <type_traits>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/kind_natives.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"

namespace selvo::library {
namespace {

CastInfo returns_datetime() { return CastInfo::of(Kind::Datetime); }
CastInfo returns_duration() { return CastInfo::of(Kind::Duration); }

// A field the datetime does not have becomes the none value, not an error and not zero.
Value optional_int(std::optional<std::int64_t> field) { return field ? Value::from_int(*field) : Value::none(); }

}  // namespace

#include "time_natives.inc"

namespace {

// ---- datetime ---------------------------------------------------------------------------

DiagResult<Value> datetime_construct(const CallSite& call, std::optional<std::int32_t> year,
                                     std::optional<std::uint8_t> month, std::optional<std::uint8_t> day,
                                     std::optional<std::uint8_t> hour, std::optional<std::uint8_t> minute,
                                     std::optional<std::uint8_t> second) {
  // Omitted arguments stay empty optionals, so an hour of 0 remains distinct from no hour at all.
  // Which combinations are accepted is left to Datetime::construct.
  const DatetimeArgs fields{year, month, day, hour, minute, second};
  SELVO_TRY(Datetime datetime, at_call(Datetime::construct(fields), call));
  return Value::from_datetime(datetime);
}

// The current date comes from the engine's world: Datetime::today receives the offset and a
// callback, and decides itself when to ask.
DiagResult<Value> datetime_today(const CallSite& call, TodayOffsetArg offset) {
  Engine& engine = call.engine;
  // An absent shift is passed on as an absent duration, so the world can tell "no offset given"
  // from an offset of zero.
  auto ask_world = [&engine](std::optional<TodayOffset> shift) -> std::optional<Datetime> {
    std::optional<Duration> duration;
    if (shift) {
      duration = Duration::from_parts(shift->seconds, shift->nanoseconds);
      // A shift that does not fit a Duration ends as an empty result without the world being
      // asked.
      if (!duration) return std::nullopt;
    }
    return engine.world.today(duration);
  };
  SELVO_TRY(Datetime today, at_call(Datetime::today(offset.offset, ask_world), call));
  return Value::from_datetime(today);
}

DiagResult<Value> datetime_display(const CallSite& call, Datetime self, PatternOrAuto pattern) {
  // Null stands for the automatic pattern. Otherwise the pointer refers into the by-value
  // parameter, so it is valid only until this function returns.
  const DisplayPattern* chosen = pattern.pattern ? &*pattern.pattern : nullptr;
  SELVO_TRY(std::string text, at_call(self.display(chosen), call));
  return Value::from_str(Str(text));
}

// The datetime accessors ignore the call site because they report no errors: an absent field
// passes through optional_int as none.
DiagResult<Value> datetime_year(const CallSite&, Datetime self) { return optional_int(self.year()); }
DiagResult<Value> datetime_month(const CallSite&, Datetime self) { return optional_int(self.month()); }
DiagResult<Value> datetime_weekday(const CallSite&, Datetime self) { return optional_int(self.weekday()); }
DiagResult<Value> datetime_day(const CallSite&, Datetime self) { return optional_int(self.day()); }
DiagResult<Value> datetime_hour(const CallSite&, Datetime self) { return optional_int(self.hour()); }
DiagResult<Value> datetime_minute(const CallSite&, Datetime self) { return optional_int(self.minute()); }
DiagResult<Value> datetime_second(const CallSite&, Datetime self) { return optional_int(self.second()); }
DiagResult<Value> datetime_ordinal(const CallSite&, Datetime self) { return optional_int(self.ordinal()); }

// kDatetimeType stores this function, not the record's address; constructor_of calls it when the
// constructor is wanted.
const NativeFuncData* datetime_constructor() { return &kDatetimeConstruct; }

// ---- duration ---------------------------------------------------------------------------

DiagResult<Value> duration_construct(const CallSite& call, std::int64_t seconds, std::int64_t minutes,
                                     std::int64_t hours, std::int64_t days, std::int64_t weeks) {
  // The parts are filled by name because all five parameters share one type, so swapping two of
  // them in a positional list would compile unnoticed.
  Duration::Parts parts;
  parts.seconds = seconds;
  parts.minutes = minutes;
  parts.hours = hours;
  parts.days = days;
  parts.weeks = weeks;
  std::optional<Duration> duration = Duration::construct(parts);
  // An empty result becomes an error at the span of the call; the dereference below relies on this
  // early return.
  if (!duration) return utils::unexpected(error_at_span(call.span, SharedString("duration is too large")));
  return Value::from_duration(*duration);
}

// Durations answer in floats, unlike the integer fields of a datetime, and have no none case.
DiagResult<Value> duration_seconds(const CallSite&, Duration self) { return Value::from_float(self.seconds()); }
DiagResult<Value> duration_minutes(const CallSite&, Duration self) { return Value::from_float(self.minutes()); }
DiagResult<Value> duration_hours(const CallSite&, Duration self) { return Value::from_float(self.hours()); }
DiagResult<Value> duration_days(const CallSite&, Duration self) { return Value::from_float(self.days()); }
DiagResult<Value> duration_weeks(const CallSite&, Duration self) { return Value::from_float(self.weeks()); }

const NativeFuncData* duration_constructor() { return &kDurationConstruct; }

}  // namespace

// Constant initialisation makes the record ready before any dynamic initialiser could look the
// type up. The lambda runs later, when NativeTypeIndex is built, and type_scope runs define_scope
// to fill the scope with the methods.
constinit const NativeTypeData kDatetimeType{
    .type = [] { return Type::of(Kind::Datetime); },
    .docs = "Represents a date, a time, or a combination of both.",
    .source_file = "foundations/datetime.cpp",
    .path = "Datetime",
    .constructor = &datetime_constructor,
    .define_scope = &bind_datetime_natives,
};

// Defined outside the unnamed namespace because the table in types.cpp takes its address.
constinit const NativeTypeData kDurationType{
    .type = [] { return Type::of(Kind::Duration); },
    .docs = "Represents a positive or negative span of time.",
    .source_file = "foundations/duration.cpp",
    .path = "Duration",
    .constructor = &duration_constructor,
    .define_scope = &bind_duration_natives,
};

}  // namespace selvo::library
