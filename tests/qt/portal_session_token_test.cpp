// The session token under which the desktop keeps a program folder's shortcuts: the same for a
// folder in every run and in every build (the user's keys are stored under it), another for
// another folder, and always a token that a portal takes (a D-Bus path element).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/portal/PortalHotKeys.h"

namespace zk {
namespace {

using ::testing::MatchesRegex;

TEST(PortalSessionToken, OneStableTokenPerProgramFolder) {
  EXPECT_EQ(PortalHotKeys::SessionTokenFor("/opt/Zelkit/"), "Zelkit_b7cf0682345123c9");
  EXPECT_NE(PortalHotKeys::SessionTokenFor("/opt/Zelkit2/"),
            PortalHotKeys::SessionTokenFor("/opt/Zelkit/"));
  EXPECT_THAT(PortalHotKeys::SessionTokenFor("/home/ユーザー/my timers (2)/"),
              MatchesRegex("Zelkit_[0-9a-f]{16}"));
}

}  // namespace
}  // namespace zk
