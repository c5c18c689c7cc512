// The native functions of the datetime and duration types.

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

constexpr std::string_view kDatetimeSource = "foundations/datetime.cpp";
constexpr std::string_view kDurationSource = "foundations/duration.cpp";

CastInfo returns_datetime() { return CastInfo::of(Kind::Datetime); }
CastInfo returns_duration() { return CastInfo::of(Kind::Duration); }
CastInfo returns_str() { return CastInfo::of(Kind::Str); }
CastInfo returns_float() { return CastInfo::of(Kind::Float); }
CastInfo returns_int_or_none() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::None); }

Value auto_value() { return Value::auto_(); }
Value zero() { return Value::from_int(0); }

// A failure of the function itself, reported at the call's arguments.
template <class T, class E>
DiagResult<T> at_call(utils::Expected<T, E> result, Span span) {
  if (result) return std::move(result).value();
  if constexpr (std::is_same_v<E, std::string>) {
    return utils::unexpected(error_at_span(span, SharedString(result.error())));
  } else {
    return utils::unexpected(error_at_span(span, result.error()));
  }
}

#define SELVO_FUNC(VAR, CALL, NAME, TITLE, DOCS, SOURCE, PATH, PARAMS, RETURNS) \
  SELVO_NATIVE_FUNC(VAR, CALL, NAME, TITLE, DOCS, SOURCE, PATH, PARAMS, RETURNS)

// ---- datetime ---------------------------------------------------------------------------

constexpr Named<std::int32_t> kYear{"year", "The year of the datetime."};
constexpr Named<std::uint8_t> kMonth{"month", "The month of the datetime."};
constexpr Named<std::uint8_t> kDay{"day", "The day of the datetime."};
constexpr Named<std::uint8_t> kHour{"hour", "The hour of the datetime."};
constexpr Named<std::uint8_t> kMinute{"minute", "The minute of the datetime."};
constexpr Named<std::uint8_t> kSecond{"second", "The second of the datetime."};
constexpr NamedOr<TodayOffsetArg> kOffset{
    "offset",
    "An offset to apply to the current UTC date. If set to `{auto}`, the\n"
    "offset will be the local offset.",
    &auto_value};
constexpr Positional<Datetime> kDatetimeSelf{"self", ""};
constexpr OptionalPositional<PatternOrAuto> kPattern{
    "pattern",
    "The format used to display the datetime. If set to `{auto}`, a default\n"
    "pattern is chosen by the kind of the datetime: `[year]-[month]-[day]` for\n"
    "a date, `[hour]:[minute]:[second]` for a time, and both joined by a space\n"
    "for a datetime.",
    &auto_value};

constexpr const ParamDecl* kDatetimeParams[] = {&kYear.decl,   &kMonth.decl,  &kDay.decl,
                                                &kHour.decl,   &kMinute.decl, &kSecond.decl};
constexpr const ParamDecl* kTodayParams[] = {&kOffset.decl};
constexpr const ParamDecl* kDisplayParams[] = {&kDatetimeSelf.decl, &kPattern.decl};
constexpr const ParamDecl* kDatetimeSelfOnly[] = {&kDatetimeSelf.decl};

DiagResult<Value> datetime_construct_call(Engine&, const Context&, Args& args) {
  DatetimeArgs fields;
  SELVO_TRY(fields.year, take(args, kYear));
  SELVO_TRY(fields.month, take(args, kMonth));
  SELVO_TRY(fields.day, take(args, kDay));
  SELVO_TRY(fields.hour, take(args, kHour));
  SELVO_TRY(fields.minute, take(args, kMinute));
  SELVO_TRY(fields.second, take(args, kSecond));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Datetime datetime, at_call(Datetime::construct(fields), args.span));
  return Value::from_datetime(datetime);
}

DiagResult<Value> datetime_today_call(Engine& engine, const Context&, Args& args) {
  SELVO_TRY(TodayOffsetArg offset, take(args, kOffset));
  SELVO_CHECK(finish_call(args));
  auto ask_world = [&engine](std::optional<TodayOffset> shift) -> std::optional<Datetime> {
    std::optional<Duration> duration;
    if (shift) {
      duration = Duration::from_parts(shift->seconds, shift->nanoseconds);
      if (!duration) return std::nullopt;
    }
    return engine.world.today(duration);
  };
  SELVO_TRY(Datetime today, at_call(Datetime::today(offset.offset, ask_world), args.span));
  return Value::from_datetime(today);
}

DiagResult<Value> datetime_display_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Datetime self, take(args, kDatetimeSelf));
  SELVO_TRY(std::optional<PatternOrAuto> pattern, take(args, kPattern));
  SELVO_CHECK(finish_call(args));
  const DisplayPattern* chosen = pattern && pattern->pattern ? &*pattern->pattern : nullptr;
  SELVO_TRY(std::string text, at_call(self.display(chosen), args.span));
  return Value::from_str(Str(text));
}

template <std::optional<std::int64_t> (Datetime::*Field)() const>
DiagResult<Value> datetime_field_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Datetime self, take(args, kDatetimeSelf));
  SELVO_CHECK(finish_call(args));
  const std::optional<std::int64_t> field = (self.*Field)();
  return field ? Value::from_int(*field) : Value::none();
}

SELVO_FUNC(kDatetimeDisplay, &datetime_display_call, "display", "Display",
           "Displays the datetime in a specified format.", kDatetimeSource, "Datetime::display",
           kDisplayParams, &returns_str);
SELVO_FUNC(kDatetimeYear, &datetime_field_call<&Datetime::year>, "year", "Year",
           "The year if it was specified, or `{none}` for times without a date.",
           kDatetimeSource, "Datetime::year", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeMonth, &datetime_field_call<&Datetime::month>, "month", "Month",
           "The month if it was specified, or `{none}` for times without a date.",
           kDatetimeSource, "Datetime::month", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeWeekday, &datetime_field_call<&Datetime::weekday>, "weekday", "Weekday",
           "The weekday (counting Monday as 1) or `{none}` for times without a date.",
           kDatetimeSource, "Datetime::weekday", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeDay, &datetime_field_call<&Datetime::day>, "day", "Day",
           "The day if it was specified, or `{none}` for times without a date.", kDatetimeSource,
           "Datetime::day", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeHour, &datetime_field_call<&Datetime::hour>, "hour", "Hour",
           "The hour if it was specified, or `{none}` for dates without a time.",
           kDatetimeSource, "Datetime::hour", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeMinute, &datetime_field_call<&Datetime::minute>, "minute", "Minute",
           "The minute if it was specified, or `{none}` for dates without a time.",
           kDatetimeSource, "Datetime::minute", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeSecond, &datetime_field_call<&Datetime::second>, "second", "Second",
           "The second if it was specified, or `{none}` for dates without a time.",
           kDatetimeSource, "Datetime::second", kDatetimeSelfOnly, &returns_int_or_none);
SELVO_FUNC(kDatetimeOrdinal, &datetime_field_call<&Datetime::ordinal>, "ordinal", "Ordinal",
           "The ordinal (day of the year), or `{none}` for times without a date.",
           kDatetimeSource, "Datetime::ordinal", kDatetimeSelfOnly, &returns_int_or_none);

void define_datetime_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kDatetimeToday, &kDatetimeDisplay, &kDatetimeYear, &kDatetimeMonth, &kDatetimeWeekday,
        &kDatetimeDay, &kDatetimeHour, &kDatetimeMinute, &kDatetimeSecond, &kDatetimeOrdinal}) {
    scope.bind_native_func(*method);
  }
}

const NativeFuncData* datetime_constructor() { return &kDatetimeConstruct; }

// ---- duration ---------------------------------------------------------------------------

constexpr NamedOr<std::int64_t> kSeconds{"seconds", "The number of seconds.", &zero};
constexpr NamedOr<std::int64_t> kMinutes{"minutes", "The number of minutes.", &zero};
constexpr NamedOr<std::int64_t> kHours{"hours", "The number of hours.", &zero};
constexpr NamedOr<std::int64_t> kDays{"days", "The number of days.", &zero};
constexpr NamedOr<std::int64_t> kWeeks{"weeks", "The number of weeks.", &zero};
constexpr Positional<Duration> kDurationSelf{"self", ""};

constexpr const ParamDecl* kDurationParams[] = {&kSeconds.decl, &kMinutes.decl, &kHours.decl,
                                                &kDays.decl, &kWeeks.decl};
constexpr const ParamDecl* kDurationSelfOnly[] = {&kDurationSelf.decl};

DiagResult<Value> duration_construct_call(Engine&, const Context&, Args& args) {
  Duration::Parts parts;
  SELVO_TRY(parts.seconds, take(args, kSeconds));
  SELVO_TRY(parts.minutes, take(args, kMinutes));
  SELVO_TRY(parts.hours, take(args, kHours));
  SELVO_TRY(parts.days, take(args, kDays));
  SELVO_TRY(parts.weeks, take(args, kWeeks));
  SELVO_CHECK(finish_call(args));
  std::optional<Duration> duration = Duration::construct(parts);
  if (!duration) return utils::unexpected(error_at_span(args.span, SharedString("duration is too large")));
  return Value::from_duration(*duration);
}

template <double (Duration::*Total)() const>
DiagResult<Value> duration_total_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Duration self, take(args, kDurationSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_float((self.*Total)());
}

SELVO_FUNC(kDurationSeconds, &duration_total_call<&Duration::seconds>, "seconds", "Seconds",
           "The duration expressed in seconds.", kDurationSource, "Duration::seconds",
           kDurationSelfOnly, &returns_float);
SELVO_FUNC(kDurationMinutes, &duration_total_call<&Duration::minutes>, "minutes", "Minutes",
           "The duration expressed in minutes.", kDurationSource, "Duration::minutes",
           kDurationSelfOnly, &returns_float);
SELVO_FUNC(kDurationHours, &duration_total_call<&Duration::hours>, "hours", "Hours",
           "The duration expressed in hours.", kDurationSource, "Duration::hours",
           kDurationSelfOnly, &returns_float);
SELVO_FUNC(kDurationDays, &duration_total_call<&Duration::days>, "days", "Days",
           "The duration expressed in days.", kDurationSource, "Duration::days",
           kDurationSelfOnly, &returns_float);
SELVO_FUNC(kDurationWeeks, &duration_total_call<&Duration::weeks>, "weeks", "Weeks",
           "The duration expressed in weeks.", kDurationSource, "Duration::weeks",
           kDurationSelfOnly, &returns_float);

void define_duration_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kDurationSeconds, &kDurationMinutes, &kDurationHours, &kDurationDays, &kDurationWeeks}) {
    scope.bind_native_func(*method);
  }
}

const NativeFuncData* duration_constructor() { return &kDurationConstruct; }

}  // namespace

constinit const NativeFuncData kDatetimeConstruct{
    .call = &datetime_construct_call,
    .name = "datetime",
    .title = "Construct",
    .docs = "Creates a new datetime.\n\n"
            "You can specify the datetime using a year, month, day, hour, minute, and\n"
            "second. Giving all of them makes a datetime, the first three a date and\n"
            "the last three a time.\n\n"
            "```example\n#datetime(\n  year: 2012,\n  month: 8,\n  day: 3,\n).display()\n```",
    .source_file = kDatetimeSource,
    .path = "Datetime::construct",
    .params = kDatetimeParams,
    .returns = &returns_datetime,
};

constinit const NativeFuncData kDatetimeToday{
    .call = &datetime_today_call,
    .name = "today",
    .title = "Today",
    .docs = "Returns the current date.\n\n"
            "```example\nToday's date is\n#datetime.today().display().\n```",
    .source_file = kDatetimeSource,
    .path = "Datetime::today",
    .params = kTodayParams,
    .returns = &returns_datetime,
};

constinit const NativeFuncData kDurationConstruct{
    .call = &duration_construct_call,
    .name = "duration",
    .title = "Construct",
    .docs = "Creates a new duration.\n\n"
            "You can specify the duration using weeks, days, hours, minutes and\n"
            "seconds. You can also get a duration by subtracting two datetimes.\n\n"
            "```example\n#duration(\n  days: 3,\n  hours: 12,\n).hours()\n```",
    .source_file = kDurationSource,
    .path = "Duration::construct",
    .params = kDurationParams,
    .returns = &returns_duration,
};

constinit const NativeTypeData kDatetimeType{
    .type = [] { return Type::of(Kind::Datetime); },
    .docs = "Represents a date, a time, or a combination of both.",
    .source_file = kDatetimeSource,
    .path = "Datetime",
    .constructor = &datetime_constructor,
    .define_scope = &define_datetime_scope,
};

constinit const NativeTypeData kDurationType{
    .type = [] { return Type::of(Kind::Duration); },
    .docs = "Represents a positive or negative span of time.",
    .source_file = kDurationSource,
    .path = "Duration",
    .constructor = &duration_constructor,
    .define_scope = &define_duration_scope,
};

}  // namespace selvo::library
