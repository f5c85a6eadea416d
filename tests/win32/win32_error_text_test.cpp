// The system's error messages as the program's texts carry them: UTF-8 in
// the user's language (the run time's own message of a system error code is
// in the ANSI code page). The German run (tests/win32/CMakeLists.txt) checks
// a message with a letter outside ASCII.
#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include "platform/native_file.h"
#include "platform/text.h"
#include "tests/win32/win32_test_support.h"

using namespace platform;

namespace {

TEST(ErrorText, ASystemErrorCodesMessageIsTheSystemsOwnInUtf8) {
    const std::error_code ec(ERROR_INVALID_DATA, std::system_category());
    const std::string text = native::error_code_message(ec);
    EXPECT_TRUE(utf8_is_valid(text)) << text;
    EXPECT_EQ(text, win32::system_message(ERROR_INVALID_DATA));
    // Codes of other categories keep their own message.
    const std::error_code generic = std::make_error_code(std::errc::no_such_file_or_directory);
    EXPECT_EQ(native::error_code_message(generic), generic.message());
}

TEST(ErrorText, InGermanAMessageWithAnUmlautIsUtf8) {
    if (!std::getenv("QUILLO_TEST_GERMAN")) GTEST_SKIP() << "the German run checks this";
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_GERMAN) << "the run's locale is not German";
    const std::error_code ec(ERROR_INVALID_DATA, std::system_category());
    EXPECT_EQ(native::error_code_message(ec), "Ungültige Daten.");
}

}  // namespace
