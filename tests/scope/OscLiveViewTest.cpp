// The time window while recording: follow, freeze on a hand move, and the
// trigger modes placing the window around the trigger, on a channel that is
// fed as a recording feeds it (a few samples per collecting step).
#include "scope/OscLiveView.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct LiveViewTest : ::testing::Test {
    TOscilloscope Osc;
    TOscLiveView View { Osc };
    TOscChannel* Ch = nullptr;
    int64_t Now = 0;

    void SetUp() override
    {
        Ch = Osc.AddAddressChannel(4096, 0);
        Osc.ScaleX = 100;
        Osc.Running = true;
        View.Start();
    }
    // Samples every 10 ms with the given values; then one collecting step
    // (the plain step's window move included). True when the view asks to
    // stop.
    bool Feed(const std::vector<int32_t>& values)
    {
        for (int32_t v : values) {
            Ch->AddSample(v, Now);
            if (Osc.MoveWindow)
                Osc.OffsetX = static_cast<double>(Now) - Osc.ScaleX;
            Now += 10;
        }
        return View.Step();
    }
    TOscLiveSettings Trigger(TTriggerMode mode, double pre = 0.25)
    {
        TOscLiveSettings s;
        s.Mode = mode;
        s.Address = 4096;
        s.Edge = TTriggerEdge::Rising;
        s.Level = 50;
        s.PreTrigger = pre;
        return s;
    }
};

} // namespace

TEST_F(LiveViewTest, FollowOffOverridesAHandMoveAtTheNextStep)
{
    Feed({ 0, 0, 0 });
    EXPECT_EQ(Osc.OffsetX, 20 - 100);
    Osc.OffsetX = -500;
    View.HandMoved();
    Feed({ 0 });
    EXPECT_EQ(Osc.OffsetX, 30 - 100);
}

TEST_F(LiveViewTest, FollowFreezesOnAHandMoveUntilBroughtBack)
{
    View.SetFollow(true);
    Feed({ 0, 0, 0 });
    EXPECT_EQ(Osc.OffsetX, 20 - 100);
    Osc.OffsetX = 5;
    View.HandMoved();
    EXPECT_TRUE(View.Frozen());
    Feed({ 0, 0 });
    EXPECT_EQ(Osc.OffsetX, 5);
    View.BackToLive();
    EXPECT_EQ(Osc.OffsetX, 40 - 100);
    Feed({ 0 });
    EXPECT_EQ(Osc.OffsetX, 50 - 100);
    // Turning follow off freezes where it is.
    View.SetFollow(false);
    Feed({ 0, 0 });
    EXPECT_EQ(Osc.OffsetX, 50 - 100);
}

TEST_F(LiveViewTest, NormalPlacesTheTriggerAtThePreTriggerShareAndReArms)
{
    View.SetSettings(Trigger(TTriggerMode::Normal, 0.25));
    Feed({ 0, 0, 0 });
    const double before = Osc.OffsetX;
    Feed({ 0, 0 });
    EXPECT_EQ(Osc.OffsetX, before) << "no trigger yet: the window stays";
    Feed({ 0, 60, 70 }); // fires at t = 60
    EXPECT_EQ(Osc.TriggerTime, 60);
    EXPECT_EQ(Osc.OffsetX, 60 - 25);
    EXPECT_TRUE(View.Holding());
    // Edges inside the window being filled (up to 60 + 75) are not looked at.
    Feed({ 0, 80, 0, 90, 0, 0, 0, 0 });
    EXPECT_EQ(Osc.TriggerTime, 60);
    EXPECT_FALSE(View.Holding());
    Feed({ 0, 0, 55 }); // re-armed: fires again at t = 180
    EXPECT_EQ(Osc.TriggerTime, 180);
    EXPECT_EQ(Osc.OffsetX, 180 - 25);
}

TEST_F(LiveViewTest, SingleAsksToStopOnceItsWindowIsComplete)
{
    View.SetSettings(Trigger(TTriggerMode::Single, 0.5));
    EXPECT_FALSE(Feed({ 0, 0, 100 })); // fires at t = 20, needs samples up to 70
    EXPECT_EQ(Osc.TriggerTime, 20);
    EXPECT_FALSE(Feed({ 0, 0, 0, 0 })); // up to 60
    EXPECT_TRUE(Feed({ 0 })); // 70: complete
    EXPECT_FALSE(View.Armed());
    EXPECT_FALSE(Feed({ 0, 100, 0, 100 })) << "a single shot fires once";
    EXPECT_EQ(Osc.TriggerTime, 20);
    Osc.FitAll(); // what stopping does
    View.PlaceTriggerWindow();
    EXPECT_EQ(Osc.OffsetX, 20 - Osc.ScaleX / 2);
}

TEST_F(LiveViewTest, AutoFollowsUntilATriggerAndAgainAWindowAfterIt)
{
    View.SetSettings(Trigger(TTriggerMode::Auto, 0));
    Feed({ 0, 0, 0 });
    EXPECT_EQ(Osc.OffsetX, 20 - 100) << "nothing fired: follows";
    Feed({ 90 }); // fires at 30
    EXPECT_EQ(Osc.OffsetX, 30);
    std::vector<int32_t> quiet(10, 90); // up to 130: complete at 130
    Feed(quiet);
    EXPECT_EQ(Osc.OffsetX, 30);
    Feed(quiet); // up to 230: a whole window without a trigger
    EXPECT_EQ(Osc.OffsetX, 230 - 100);
}

TEST_F(LiveViewTest, TheTriggerLooksOnlyAtSamplesArrivedSinceItWasArmed)
{
    Feed({ 0, 100, 0, 100 }); // edges before the trigger was set
    View.SetSettings(Trigger(TTriggerMode::Normal));
    Feed({ 100 });
    EXPECT_EQ(Osc.TriggerTime, -1);
    Feed({ 0, 100 });
    EXPECT_EQ(Osc.TriggerTime, 60);
}

TEST_F(LiveViewTest, AHandMoveFreezesATriggeredWindow)
{
    View.SetSettings(Trigger(TTriggerMode::Normal));
    Feed({ 0, 100 });
    Osc.OffsetX = 1000;
    View.HandMoved();
    Feed(std::vector<int32_t>(10, 0)); // its window is complete at 110
    Feed({ 0, 100 });
    EXPECT_EQ(Osc.OffsetX, 1000);
    EXPECT_EQ(Osc.TriggerTime, 130) << "the trigger still runs";
}
