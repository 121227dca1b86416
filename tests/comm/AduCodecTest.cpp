// Framing byte for byte: RTU with its CRC, MBAP with its header, and the
// recognition of what comes back, in whatever pieces it arrives.
#include "comm/AduCodec.h"

#include "FakeSerialPort.h"

#include <gtest/gtest.h>

namespace
{

const uint8_t kRead[] = { 3, 0x10, 0x00, 0x00, 0x01 };

// Feeds bytes one by one; the index after the byte that completed a frame, or -1.
int FeedUntilFrame(TAduCodec& codec, const TBytes& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (codec.Feed(bytes[i]))
            return static_cast<int>(i + 1);
    return -1;
}

} // namespace

TEST(RtuCodec, FramesTheRequestWithItsCrc)
{
    TRtuCodec codec;
    TBytes adu;
    codec.Encode(1, kRead, sizeof kRead, adu);
    EXPECT_EQ(HexBytes(adu), "01 03 10 00 00 01 80 CA");
    const TBytes reply = ReadReply(1, 0x2A);
    EXPECT_EQ(FeedUntilFrame(codec, reply), static_cast<int>(reply.size()));
    EXPECT_EQ(codec.Check(), TAduCodec::TCheck::Intact);
    ASSERT_EQ(codec.PduSize(), 4u);
    EXPECT_EQ(codec.Pdu()[3], 0x2A);
}

TEST(MbapCodec, FramesRequestsWithCountingTransactionIds)
{
    TMbapCodec codec;
    TBytes adu;
    codec.Encode(7, kRead, sizeof kRead, adu);
    EXPECT_EQ(HexBytes(adu), "00 01 00 00 00 06 07 03 10 00 00 01");
    codec.Encode(7, kRead, sizeof kRead, adu);
    EXPECT_EQ(HexBytes(adu), "00 02 00 00 00 06 07 03 10 00 00 01");
    const uint8_t write[] = { 6, 0x12, 0x34, 0xAB, 0xCD };
    codec.Encode(255, write, sizeof write, adu);
    EXPECT_EQ(HexBytes(adu), "00 03 00 00 00 06 FF 06 12 34 AB CD");
}

TEST(MbapCodec, RepliesAreJudgedByTheirHeader)
{
    struct {
        const char* what;
        TBytes reply;
        TAduCodec::TCheck check;
    } cases[] = {
        { "our reply", { 0, 1, 0, 0, 0, 5, 7, 3, 2, 0, 0x2A }, TAduCodec::TCheck::Intact },
        { "our exception", { 0, 1, 0, 0, 0, 3, 7, 0x83, 2 }, TAduCodec::TCheck::Intact },
        { "another transaction", { 0, 9, 0, 0, 0, 5, 7, 3, 2, 0, 0x2A }, TAduCodec::TCheck::Foreign },
        { "another unit", { 0, 1, 0, 0, 0, 5, 8, 3, 2, 0, 0x2A }, TAduCodec::TCheck::Foreign },
        { "protocol id 1", { 0, 1, 0, 1, 0, 5, 7, 3, 2, 0, 0x2A }, TAduCodec::TCheck::Malformed },
        { "length 0", { 0, 1, 0, 0, 0, 0, 7 }, TAduCodec::TCheck::Malformed },
        { "length 65535", { 0, 1, 0, 0, 0xFF, 0xFF, 7 }, TAduCodec::TCheck::Malformed },
    };
    for (const auto& c : cases) {
        TMbapCodec codec;
        TBytes adu;
        codec.Encode(7, kRead, sizeof kRead, adu);
        // The frame ends where its header says, never later: a bad length
        // ends it at the header instead of waiting for 65535 bytes.
        EXPECT_EQ(FeedUntilFrame(codec, c.reply), static_cast<int>(c.reply.size())) << c.what;
        EXPECT_EQ(codec.Check(), c.check) << c.what;
    }
}

TEST(MbapCodec, TwoRepliesInOneSegmentAreTwoFrames)
{
    TMbapCodec codec;
    TBytes adu;
    codec.Encode(7, kRead, sizeof kRead, adu);
    codec.Encode(7, kRead, sizeof kRead, adu); // transaction 2 is ours
    const TBytes stale = { 0, 1, 0, 0, 0, 5, 7, 3, 2, 0, 0x11 };
    const TBytes ours = { 0, 2, 0, 0, 0, 5, 7, 3, 2, 0, 0x22 };
    TBytes both = stale;
    both.insert(both.end(), ours.begin(), ours.end());
    const int first = FeedUntilFrame(codec, both);
    ASSERT_EQ(first, static_cast<int>(stale.size()));
    EXPECT_EQ(codec.Check(), TAduCodec::TCheck::Foreign);
    codec.Reset();
    const TBytes rest(both.begin() + first, both.end());
    EXPECT_EQ(FeedUntilFrame(codec, rest), static_cast<int>(ours.size()));
    EXPECT_EQ(codec.Check(), TAduCodec::TCheck::Intact);
    EXPECT_EQ(codec.Pdu()[3], 0x22);
}
