/*
 * Sets environment variables and checks the query string that MakerServers builds from them.
 */
#include "bridge/MakerServers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr const char* pageAddressNames[] = { "TAMBERLO_PLUGINS_PAGE_URL", "TAMBERLO_MANUAL_URL",
                                             "TAMBERLO_FEEDBACK_URL", "TAMBERLO_SUPPORT_ADDRESS" };

/// Clears the page's address variables before and after a test.
struct PageAddressEnvironment : ::testing::Test
{
    // Clearing beforehand also removes values inherited from the shell that started the tests.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        for (const auto* name : pageAddressNames)
            unsetenv (name);
    }
};
} // namespace

TEST_F (PageAddressEnvironment, NothingSetGivesNoQuery)
{
    EXPECT_EQ (tamberlo::MakerServers::pageAddressOverrides(), "");
}

TEST_F (PageAddressEnvironment, SetAddressesBecomeEscapedQueryParametersInAFixedOrder)
{
    // Set first but expected last, so the order cannot come from the calls. Escaping & as %26
    // keeps a value from splitting into two parameters.
    setenv ("TAMBERLO_SUPPORT_ADDRESS", "help@maker.test", 1);
    setenv ("TAMBERLO_MANUAL_URL", "https://maker.test/manual?v=1&x=a b#top", 1);
    const auto query = tamberlo::MakerServers::pageAddressOverrides();
    EXPECT_EQ (query, "TAMBERLO_MANUAL_URL=https%3A%2F%2Fmaker.test%2Fmanual%3Fv%3D1%26x%3Da%20b%23top"
                      "&TAMBERLO_SUPPORT_ADDRESS=help%40maker.test");
}

TEST_F (PageAddressEnvironment, AnOverlongValueIsLeftOut)
{
    // At 3019 characters the value is left out whole, not shortened, and the other address still
    // comes through without a stray separator.
    setenv ("TAMBERLO_FEEDBACK_URL", ("https://maker.test/" + std::string (3000, 'a')).c_str(), 1);
    setenv ("TAMBERLO_PLUGINS_PAGE_URL", "https://maker.test/plugins", 1);
    EXPECT_EQ (tamberlo::MakerServers::pageAddressOverrides(),
               "TAMBERLO_PLUGINS_PAGE_URL=https%3A%2F%2Fmaker.test%2Fplugins");
}
