// The mass-deletion guard at its limits: "more than" both the percentage of
// the stored contacts and the count, with the defaults and with set values.
#include <gtest/gtest.h>

#include "change_review.h"

namespace {

struct GuardCase {
  const char* name;
  int stored;
  int deletions;
  TDeletionGuard guard;
  bool exceeds;
};

class DeletionGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(DeletionGuardTest, ExceedsOnlyAboveALimit) {
  const GuardCase& c = GetParam();
  TChangeReview review;
  review.storedContacts = c.stored;
  review.counts[size_t(TReviewKind::contactDeleted)] = c.deletions;
  EXPECT_EQ(ExceedsDeletionGuard(review, c.guard), c.exceeds);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DeletionGuardTest,
    ::testing::Values(GuardCase{"DefaultCountBelow", 1000, 49, {}, false},
                      GuardCase{"DefaultCountAt", 1000, 50, {}, false},
                      GuardCase{"DefaultCountAbove", 1000, 51, {}, true},
                      GuardCase{"DefaultPercentBelow", 100, 9, {}, false},
                      GuardCase{"DefaultPercentAt", 100, 10, {}, false},
                      GuardCase{"DefaultPercentAbove", 100, 11, {}, true},
                      // 10 % of 15 is 1.5: one deletion is below it, two are above.
                      GuardCase{"FractionBelow", 15, 1, {}, false},
                      GuardCase{"FractionAbove", 15, 2, {}, true},
                      GuardCase{"NoDeletions", 0, 0, {}, false},
                      GuardCase{"ZeroPercentAsksForEvery", 1000, 1, {0, 1000}, true},
                      GuardCase{"ZeroCountAsksForEvery", 1000, 1, {100, 0}, true},
                      // Only contacts that the service holds count: all of a book's
                      // contacts deleted is above any percentage.
                      GuardCase{"WholeBook", 3, 3, {100, 50}, false},
                      GuardCase{"CountStillApplies", 1000000, 51, {100, 50}, true}),
    [](const ::testing::TestParamInfo<GuardCase>& row) { return std::string(row.param.name); });

}  // namespace
