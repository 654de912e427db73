/*
 * Runs FlatIntMap and a std::map side by side through one random sequence per key range. Sizes and
 * the results of adds are compared during the run. Contents are compared at its end and in both
 * directions, so a lost key shows as well as one that should have gone.
 */
#include "FlatIntMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

// Random adds, changes and removals over few keys, so that places collide, runs wrap around the
// end of the array and removals shift what follows: after every step the map holds what a
// std::map given the same steps holds.
TEST(FlatIntMap, HoldsWhatAnOrderedMapHoldsThroughAddsChangesAndRemovals)
{
    struct Case
    {
        const char *name;
        qint32 lo;
        qint32 hi;
    };
    const Case cases[] {
        { "few keys, a small table", 0, 12 },
        { "consecutive keys", 0, 3000 },
        { "the ends of the range",
          std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::min() + 40 },
        { "spread keys", -1000000, 1000000 },
    };
    for (const Case &c : cases) {
        // The fixed seed repeats the sequence on the next run with the same standard library, so a
        // step named in a failure can be reached again.
        std::mt19937 random(7);
        std::uniform_int_distribution<qint32> keys(c.lo, c.hi);
        std::uniform_int_distribution<int> action(0, 9);
        FlatIntMap map;
        std::map<qint32, int> model;
        for (int step = 0; step < 20000; ++step) {
            const qint32 key = keys(random);
            const int what = action(random);
            // 0 to 4 add and 5 to 9 remove, about half each. An add on a present key must leave
            // its value alone and report false.
            if (what < 5) {
                const auto [value, added] = map.tryEmplace(key, step);
                const auto [place, modelAdded] = model.try_emplace(key, step);
                ASSERT_EQ(added, modelAdded) << c.name << " step " << step;
                ASSERT_EQ(*value, place->second) << c.name << " step " << step;
                if (what == 0) { // a change through the value's place
                    *value = step + 1;
                    place->second = step + 1;
                }
            } else {
                map.erase(key);
                model.erase(key);
            }
            ASSERT_EQ(map.size(), model.size()) << c.name << " step " << step;
        }
        // Probes at most 5001 keys, absent ones included; for the spread keys that is -1000000 to
        // -995000. The loop after it looks up the model's keys beyond that.
        for (qint32 key = c.lo; key <= std::min(c.hi, c.lo + 5000); ++key) {
            const auto it = model.find(key);
            const int *value = map.find(key);
            ASSERT_EQ(value != nullptr, it != model.end()) << c.name << " key " << key;
            if (value) {
                EXPECT_EQ(*value, it->second) << c.name << " key " << key;
            }
        }
        for (const auto &[key, value] : model) {
            const int *found = map.find(key);
            ASSERT_TRUE(found) << c.name << " key " << key;
            EXPECT_EQ(*found, value) << c.name;
        }
        map.clear();
        EXPECT_EQ(map.size(), 0u);
        EXPECT_EQ(map.find(c.lo), nullptr);
    }
}
