/*
 * Runs the request rules against hand-built RequestView values, with no socket or server involved.
 * Most tests hand check_request a request, the fixed kAddress and a redeemer callback, and compare
 * the Verdict that comes back. The large table starts each case from a request that passes or from
 * a launch request, so a wrong verdict points at the one part that differs. Launch tokens get a
 * test of their own, because spending one carries over to the next request. The remaining tests
 * pin the body limit and its deadline, and the helpers that read cookies, compare texts and build
 * the address texts.
 */
#include "desktop/host/request_rules.hpp"

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace request_rules_test {
namespace {

// The port and the secret appear again as literal text in kHost, kOrigin, kCookie and several
// cases, so a change here has to be repeated there.
const HostAddress kAddress{.port = 49152, .cookie_secret = "0123456789abcdef0123456789abcdef"};
// Differs from the cookie secret, so the cases that offer one in place of the other can show that
// they are not interchangeable.
constexpr std::string_view kLaunchToken = "76543210fedcba9876543210fedcba98";
// Spends kLaunchToken once, and counts what it was asked.
struct Redeemer {
    // Counts refused calls too, which lets a test see whether check_request got as far as the
    // redeemer at all.
    int asked = 0;
    bool spent = false;
    // The returned function holds a pointer to this Redeemer, so the object must outlive it and
    // must not move. Copies of the function share the same count and spent flag.
    RedeemLaunchToken function() {
        return [this](std::string_view token) {
            ++asked;
            // A wrong token leaves spent as it was, so the right one still works afterwards.
            if (token != kLaunchToken || spent) return false;
            spent = true;
            return true;
        };
    }
};
constexpr std::string_view kHost = "127.0.0.1:49152";
constexpr std::string_view kOrigin = "http://127.0.0.1:49152";
constexpr std::string_view kCookie = "pexlor=0123456789abcdef0123456789abcdef";

// A request the rules let through; each case changes one part of it.
RequestView page_get() { return {.method = "GET", .path = "/index.html", .host = kHost, .cookie = kCookie}; }
// Has everything a command needs: method, Host, Origin, cookie, JSON type and a length. The length
// of 40 bytes is far below command_body_max(), so size matters only in the cases that change it.
RequestView command_post() {
    return {.method = "POST",
            .path = "/_pexlor/invoke",
            .host = kHost,
            .origin = kOrigin,
            .cookie = kCookie,
            .content_type = "application/json",
            .content_length = 40};
}
// Sets neither cookie nor Origin, so the token alone has to earn the launch verdict. Passing
// std::nullopt gives a request with no token at all.
RequestView launch(std::optional<std::string_view> token) {
    return {.method = "GET", .path = kLaunchPath, .host = kHost, .launch_token = token};
}

struct RuleCase {
    const char* name;
    RequestView request;
    Verdict expected;
};

// Takes the request by value and returns the changed copy, so a case can be written as one
// expression that names just the field it alters.
RequestView with(RequestView request, auto change) {
    change(request);
    return request;
}

// The refused cookies are near misses: one differs in its last digit, one has only the first 16 of
// the 32 digits, and one sits under a name that merely ends in pexlor. A comparison that stops
// early or a plain substring search would let one of them in. The Host has to match as a whole
// too, so localhost is refused although it usually names the same machine.
TEST(RequestRules, LetInOnlyThePageItLaunched) {
    // A GET may come without an Origin but a command may not, and a wrong Origin is refused for
    // both. The content type is matched without regard to case or parameters, yet
    // application/jsonp does not pass for application/json. The size limit is inclusive: exactly
    // command_body_max() bytes are allowed and one more is payload_too_large.
    const RuleCase cases[] = {
        {"page with the cookie", page_get(), Verdict::allowed},
        {"cookie absent", with(page_get(), [](auto& r) { r.cookie.reset(); }), Verdict::forbidden},
        {"cookie wrong", with(page_get(), [](auto& r) { r.cookie = "pexlor=0123456789abcdef0123456789abcdee"; }),
         Verdict::forbidden},
        {"cookie a prefix of the token", with(page_get(), [](auto& r) { r.cookie = "pexlor=0123456789abcdef"; }),
         Verdict::forbidden},
        {"cookie empty", with(page_get(), [](auto& r) { r.cookie = "pexlor="; }), Verdict::forbidden},
        {"token under another cookie name",
         with(page_get(), [](auto& r) { r.cookie = "xpexlor=0123456789abcdef0123456789abcdef"; }), Verdict::forbidden},
        {"cookie among others",
         with(page_get(), [](auto& r) { r.cookie = "theme=dark;  pexlor=0123456789abcdef0123456789abcdef ; a=b"; }),
         Verdict::allowed},
        {"Host foreign", with(page_get(), [](auto& r) { r.host = "evil.example:49152"; }), Verdict::forbidden},
        {"Host localhost", with(page_get(), [](auto& r) { r.host = "localhost:49152"; }), Verdict::forbidden},
        {"Host without port", with(page_get(), [](auto& r) { r.host = "127.0.0.1"; }), Verdict::forbidden},
        {"Host another port", with(page_get(), [](auto& r) { r.host = "127.0.0.1:49153"; }), Verdict::forbidden},
        {"Host absent", with(page_get(), [](auto& r) { r.host.reset(); }), Verdict::forbidden},
        {"GET with a foreign Origin", with(page_get(), [](auto& r) { r.origin = "http://evil.example"; }),
         Verdict::forbidden},
        {"command", command_post(), Verdict::allowed},
        {"command with a charset",
         with(command_post(), [](auto& r) { r.content_type = "Application/JSON; charset=utf-8"; }), Verdict::allowed},
        {"command without Origin", with(command_post(), [](auto& r) { r.origin.reset(); }), Verdict::forbidden},
        {"command from a foreign Origin", with(command_post(), [](auto& r) { r.origin = "http://localhost:49152"; }),
         Verdict::forbidden},
        {"command from an opaque Origin", with(command_post(), [](auto& r) { r.origin = "null"; }), Verdict::forbidden},
        {"command without the cookie", with(command_post(), [](auto& r) { r.cookie.reset(); }), Verdict::forbidden},
        {"command as a form", with(command_post(), [](auto& r) { r.content_type = "text/plain"; }),
         Verdict::unsupported_media_type},
        {"command with a JSON-like type",
         with(command_post(), [](auto& r) { r.content_type = "application/jsonp"; }), Verdict::unsupported_media_type},
        {"command without a content type", with(command_post(), [](auto& r) { r.content_type.reset(); }),
         Verdict::unsupported_media_type},
        {"command without a length", with(command_post(), [](auto& r) { r.content_length.reset(); }),
         Verdict::length_required},
        {"command of the largest size", with(command_post(), [](auto& r) { r.content_length = command_body_max(); }),
         Verdict::allowed},
        {"command one byte larger", with(command_post(), [](auto& r) { r.content_length = command_body_max() + 1; }),
         Verdict::payload_too_large},
        {"a form of any size", with(command_post(), [](auto& r) {
             // Type and length are both wrong here, so the expected verdict also fixes the order
             // of the checks: the type is judged before the size.
             r.content_type = "text/plain";
             r.content_length = command_body_max() + 1;
         }),
         Verdict::unsupported_media_type},
        {"PUT", with(command_post(), [](auto& r) { r.method = "PUT"; }), Verdict::method_not_allowed},
        {"OPTIONS (no CORS preflight)", with(command_post(), [](auto& r) { r.method = "OPTIONS"; }),
         Verdict::method_not_allowed},
        {"cookie holding a launch token",
         with(page_get(), [](auto& r) { r.cookie = "pexlor=76543210fedcba9876543210fedcba98"; }), Verdict::forbidden},
        {"launch with the cookie's secret", launch("0123456789abcdef0123456789abcdef"), Verdict::forbidden},
        {"launch without a token", launch(std::nullopt), Verdict::forbidden},
    };
    for (const auto& c : cases) {
        // A new Redeemer for each case keeps the cases independent of their order.
        Redeemer redeemer;
        EXPECT_EQ(check_request(c.request, kAddress, redeemer.function()), c.expected) << c.name;
    }
}

// The steps share one Redeemer and depend on their order. The first three fail on Host, Origin or
// method and leave the count at 0, so such a request cannot use up the token. The wrong token is
// then offered and refused (1), the right one launches (2), and its second use is offered but
// refused (3).
TEST(RequestRules, ALaunchTokenIsSpentOnlyByARequestThatPassedTheRest) {
    Redeemer redeemer;
    const auto redeem = redeemer.function();
    const struct {
        const char* name;
        RequestView request;
        Verdict expected;
        int asked;  // how often the token was offered to the redeemer by then
    } steps[] = {
        {"through a foreign Host", with(launch(kLaunchToken), [](auto& r) { r.host = "localhost:49152"; }),
         Verdict::forbidden, 0},
        {"from a foreign Origin", with(launch(kLaunchToken), [](auto& r) { r.origin = "http://evil.example"; }),
         Verdict::forbidden, 0},
        {"by POST", with(launch(kLaunchToken), [](auto& r) { r.method = "POST"; }), Verdict::forbidden, 0},
        {"a wrong token", launch("76543210fedcba9876543210fedcba99"), Verdict::forbidden, 1},
        {"the token", launch(kLaunchToken), Verdict::launch, 2},
        {"the token again", launch(kLaunchToken), Verdict::forbidden, 3},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(check_request(step.request, kAddress, redeem), step.expected) << step.name;
        // The count is a running total over the steps so far, not the calls made by this step.
        EXPECT_EQ(redeemer.asked, step.asked) << step.name;
    }
}

// One frame is 256 x 256 x 4 = 262,144 bytes, which Base64 turns into 87,382 groups of 4
// characters, or 349,528 bytes; 200 of them make the 69,905,600 below.
TEST(RequestRules, TheLargestCommandFitsAndTheBodyDeadlineGrowsWithIt) {
    // 200 frames of 256 x 256 RGBA in Base64 alone are 69,905,600 bytes.
    EXPECT_GT(command_body_max(), 69'905'600u);
    // 80u << 20 is 83,886,080, so the limit has a ceiling as well as a floor: raising it past 80
    // MiB fails here.
    EXPECT_LT(command_body_max(), 80u << 20);
    // Even a body of no bytes gets five seconds; the largest must get more than three times that.
    EXPECT_EQ(body_deadline(0), std::chrono::seconds(5));
    EXPECT_GT(body_deadline(command_body_max()), std::chrono::seconds(15));
}

TEST(RequestRules, AnEmptySecretOrTokenAdmitsNobody) {
    const HostAddress unset{.port = 49152, .cookie_secret = ""};
    // Agrees to whatever it is given, so a refusal in this test has to come from check_request
    // itself.
    const RedeemLaunchToken accepts_anything = [](std::string_view) { return true; };
    EXPECT_EQ(check_request(with(page_get(), [](auto& r) { r.cookie = "pexlor="; }), unset, accepts_anything),
              Verdict::forbidden);
    EXPECT_EQ(check_request(launch(""), unset, accepts_anything), Verdict::forbidden);
}

// The name must be the whole name of a pair: pexlorx does not count, and in a=pexlor=abc the text
// after the first equals sign belongs to a. Spaces around a value are dropped, and a name without
// an equals sign counts as absent, not as an empty value.
TEST(RequestRules, CookieValues) {
    const struct {
        std::string_view header;
        std::optional<std::string_view> value;
    } cases[] = {
        {"pexlor=abc", "abc"},
        {"a=1; pexlor=abc", "abc"},
        {"a=1;pexlor= abc ;b=2", "abc"},
        {"pexlorx=abc", std::nullopt},
        {"a=pexlor=abc", std::nullopt},
        {"", std::nullopt},
        {"pexlor", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cookie_value(c.header, "pexlor"), c.value) << c.header;
}

// The differing pairs differ at the end, in length and at the start. Only the result is checked;
// the time a comparison takes is not measured.
TEST(RequestRules, ConstantTimeEqualComparesWholeTexts) {
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_TRUE(constant_time_equal("", ""));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
    EXPECT_FALSE(constant_time_equal("bbc", "abc"));
}

// Both texts are compared in full, so even the order of the cookie's attributes matters. HttpOnly
// keeps page scripts from reading the cookie, and SameSite=Strict keeps browsers from sending it
// with cross-site requests. The URL carries the launch token and not the cookie secret.
TEST(RequestRules, AddressTexts) {
    EXPECT_EQ(kAddress.launch_url(kLaunchToken),
              "http://127.0.0.1:49152/_pexlor/launch?token=76543210fedcba9876543210fedcba98");
    EXPECT_EQ(session_cookie(kAddress), "pexlor=0123456789abcdef0123456789abcdef; HttpOnly; SameSite=Strict; Path=/");
}

}  // namespace
}  // namespace request_rules_test
}  // namespace pexlor::desktop
