/*
 * Checks how package specifications, versions, version bounds and manifests are parsed, printed
 * and compared, mostly through tables of input and exact error message. Parsing returns either a
 * value or an error string, so the tests look at has_value before the content, or read the error
 * directly. The parts build on each other: a specification contains a version, and a manifest is
 * validated against a specification and, if it names a bound, against the engine's own version.
 */
#include "selvo/syntax/package.hpp"

#include <gtest/gtest.h>

namespace selvo::syntax {
namespace package_test {

TEST(PackageSpec, ParsesAndDisplaysBack) {
  auto spec = PackageSpec::from_str("@local/example:0.1.0");
  ASSERT_TRUE(spec.has_value()) << spec.error();
  EXPECT_EQ(spec->namespace_, "local");
  EXPECT_EQ(spec->name, "example");
  EXPECT_EQ(spec->version, (PackageVersion{0, 1, 0}));
  EXPECT_EQ(spec->to_string(), "@local/example:0.1.0");
  // A plus sign and leading zeros are accepted but not kept: "+1.02.3" prints as "1.2.3", so
  // printing need not give back the input.
  EXPECT_EQ(PackageSpec::from_str("@a-b/_c-1:+1.02.3")->to_string(), "@a-b/_c-1:1.2.3");
}

TEST(PackageSpec, Errors) {
  // The order of the checks decides the message. "@local:0.1.0" has no slash, so the whole rest is
  // judged as a namespace and fails there, while "@local" passes that check and lacks a name. The
  // first slash ends the namespace, which leaves "x/y" as a name.
  const std::pair<const char*, const char*> cases[] = {
      {"local/example:0.1.0", "package specification must start with '@'"},
      {"", "package specification must start with '@'"},
      {"@/example:0.1.0", "package specification is missing namespace"},
      {"@local", "package specification is missing name"},
      {"@local/:0.1.0", "package specification is missing name"},
      {"@local/example", "package specification is missing version"},
      {"@local/example:", "package specification is missing version"},
      {"@local:0.1.0", "`local:0.1.0` is not a valid package namespace"},
      {"@pre view/x:1.0.0", "`pre view` is not a valid package namespace"},
      {"@local/9x:1.0.0", "`9x` is not a valid package name"},
      {"@local/x/y:1.0.0", "`x/y` is not a valid package name"},
      {"@local/x:1.0", "version number is missing patch version"},
  };
  for (auto [text, message] : cases) {
    auto spec = PackageSpec::from_str(text);
    ASSERT_FALSE(spec.has_value()) << text;
    EXPECT_EQ(spec.error(), message) << text;
  }
}

TEST(PackageVersion, Parsing) {
  // An empty part counts as missing, but a trailing dot after the patch opens an empty fourth
  // component. With several extra parts, only the first is named. 4294967296 is one more than 32
  // bits can hold.
  const std::pair<const char*, const char*> errors[] = {
      {"1.2", "version number is missing patch version"},
      {"1..3", "version number is missing minor version"},
      {"", "version number is missing major version"},
      {"1.2.3.4.5", "version number has unexpected fourth component: `4`"},
      {"1.2.3.", "version number has unexpected fourth component: ``"},
      {"1.2.x", "`x` is not a valid patch version"},
      {"-1.2.3", "`-1` is not a valid major version"},
      {"+.2.3", "`+` is not a valid major version"},
      {"1.4294967296.0", "`4294967296` is not a valid minor version"},
  };
  for (auto [text, message] : errors) {
    auto version = PackageVersion::from_str(text);
    ASSERT_FALSE(version.has_value()) << text;
    EXPECT_EQ(version.error(), message) << text;
  }
  EXPECT_EQ(PackageVersion::from_str("+1.2.3").value(), (PackageVersion{1, 2, 3}));
  EXPECT_EQ(PackageVersion::from_str("4294967295.0.7").value(), (PackageVersion{4294967295u, 0, 7}));
  EXPECT_EQ((PackageVersion{1, 2, 3}).to_string(), "1.2.3");
}

TEST(VersionBound, Parsing) {
  EXPECT_EQ(VersionBound::from_str("1").value(), (VersionBound{1, {}, {}}));
  EXPECT_EQ(VersionBound::from_str("1.2").value(), (VersionBound{1, 2, {}}));
  EXPECT_EQ(VersionBound::from_str("1.2.3").value(), (VersionBound{1, 2, 3}));
  EXPECT_EQ(VersionBound::from_str("1.2").value().to_string(), "1.2");
  // Here an empty part after a dot is invalid rather than missing, because leaving a part out
  // altogether is allowed in a bound.
  EXPECT_EQ(VersionBound::from_str("1.").error(), "`` is not a valid minor version bound");
  EXPECT_EQ(VersionBound::from_str("").error(), "`` is not a valid major version bound");
  EXPECT_EQ(VersionBound::from_str("1.2.3.4").error(), "version bound has unexpected fourth component: `4`");
}

TEST(VersionBound, SatisfiedByTheEngineVersion) {
  // Parts are compared from the left, and a part the bound leaves out does not restrict. Against
  // 0.15.1, "0.14.9" holds because 15 > 14 settles it before the patch; "0.15.2" fails on the
  // patch.
  const PackageVersion engine{0, 15, 1};
  for (const char* bound : {"0.15", "0.15.1", "0", "0.14.9"}) {
    EXPECT_TRUE(engine.satisfies(VersionBound::from_str(bound).value())) << bound;
  }
  for (const char* bound : {"0.16", "0.15.2", "1"}) {
    EXPECT_FALSE(engine.satisfies(VersionBound::from_str(bound).value())) << bound;
  }
}

TEST(PackageManifest, Validation) {
  auto spec = PackageSpec::from_str("@preview/tool:1.2.3").value();
  PackageManifest manifest{{utils::SharedString("tool"), {1, 2, 3}, {}}};
  EXPECT_TRUE(manifest.validate(spec).has_value());

  // Name and version are both wrong here, and the name is reported.
  PackageManifest both{{utils::SharedString("other"), {1, 0, 0}, {}}};
  EXPECT_EQ(both.validate(spec).error(), "package manifest contains mismatched name `other`");
  PackageManifest version{{utils::SharedString("tool"), {1, 0, 0}, {}}};
  EXPECT_EQ(version.validate(spec).error(), "package manifest contains mismatched version 1.0.0");

  PackageManifest old{{utils::SharedString("tool"), {1, 2, 3}, VersionBound{0, 15, {}}}};
  EXPECT_TRUE(old.validate(spec).has_value());
  // The result depends on the engine version, 0.15.1: an engine at 0.16 would meet this bound, and
  // the version in the message would differ.
  PackageManifest fresh{{utils::SharedString("tool"), {1, 2, 3}, VersionBound{0, 16, {}}}};
  EXPECT_EQ(fresh.validate(spec).error(), "package requires Selvo 0.16 or newer (current version is 0.15.1)");
}

}  // namespace package_test
}  // namespace selvo::syntax
