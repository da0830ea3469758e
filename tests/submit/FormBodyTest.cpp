// SPDX-License-Identifier: GPL-3.0-or-later
#include "submit/FormBody.h"

#include <gtest/gtest.h>
#include <string>

struct EncodeCase {
    std::string value;
    std::string encoded;
};

class FormEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(FormEncodeTest, KeepsSafeBytesAndEscapesTheRest) {
    // Letters, digits, '*', '-', '.', '_' stay; a blank is '+'; any other
    // byte is '%' and two upper-case hex digits.
    EXPECT_EQ(scoresend::FormEncode(GetParam().value), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormEncodeTest,
    testing::Values(EncodeCase{"", ""}, EncodeCase{"azAZ09*-._", "azAZ09*-._"},
                    EncodeCase{"Jo Smith", "Jo+Smith"}, EncodeCase{"  ", "++"},
                    EncodeCase{"a&b=c+d%e", "a%26b%3Dc%2Bd%25e"}, EncodeCase{"Ren\xE9", "Ren%E9"},
                    EncodeCase{"Zq/x", "Zq%2Fx"}, EncodeCase{"~!'()", "%7E%21%27%28%29"},
                    EncodeCase{std::string("\x00\x1F\x7F\x80\xFF", 5), "%00%1F%7F%80%FF"},
                    EncodeCase{"\r\n\t", "%0D%0A%09"}));

TEST(FormBody, JoinsTheFiveFieldsInOrderWithOnlyTheValuesEncoded) {
    // user, pass, name, score1, score2; the scores as signed decimal.
    EXPECT_EQ(scoresend::FormBody("Ren\xE9", "Zq/ab.cd", "Jo & Co", 706427505, -488394025),
              "user=Ren%E9&pass=Zq%2Fab.cd&name=Jo+%26+Co&score1=706427505&score2=-488394025");
    EXPECT_EQ(scoresend::FormBody("", "", "", 0, -2147483647 - 1),
              "user=&pass=&name=&score1=0&score2=-2147483648");
}
