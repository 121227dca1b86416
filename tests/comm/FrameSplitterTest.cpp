// The passive monitor's decoder and splitter on crafted byte streams with
// their arrival times.
#include "comm/FrameSplitter.h"
#include "FakeSerialPort.h"
#include "comm/AduCodec.h"
#include "comm/FrameDecoder.h"
#include "comm/FrameTap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Feeds hand-made Modbus frames and timed byte streams to DecodeFrame and TFrameSplitter and
// compares what comes out with tables of expectations. The decoder tests judge one complete frame
// at a time: its kind, its text and its fields. The splitter tests feed chunks with arrival times
// in ascending order, then take the finished frames, each already decoded and, where it answers a
// request, carrying its reply time. The frames shared by the splitter cases are constants, so
// inputs and expected hex come from the same bytes.
TBytes Cat(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One frame and what the decoder must say of it. Direction is what the caller claims to know; Kind
// is the verdict, which may differ from it. Name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct TDecodeCase {
    const char* Name;
    TBytes Bytes;
    TFrameDirection Direction;
    TFrameKind Kind;
    std::string Meaning;
};

class FrameDecoderTest : public ::testing::TestWithParam<TDecodeCase>
{
};

TEST_P(FrameDecoderTest, KindAndMeaning)
{
    const TDecodeCase& c = GetParam();
    const TDecodedFrame f = DecodeFrame(c.Bytes, c.Direction);
    // Kinds are compared by name so that a failure prints words instead of raw enum values.
    EXPECT_EQ(FrameKindName(f.Kind), FrameKindName(c.Kind));
    EXPECT_EQ(f.Meaning, c.Meaning);
}

// The direction is a hint for frames that read the same both ways: a function 6 echo equals its
// request byte for byte and counts as a reply only when the caller says so. Values are high byte
// first, so 1, 2 in WriteMultiple gives 258. In KnownCodeOddLength the byte count promises four
// bytes but two follow, so the text falls back to the plain bytes after the function code. A
// control character in an identification text is shown as a question mark.
INSTANTIATE_TEST_SUITE_P(Frames, FrameDecoderTest,
    ::testing::Values(TDecodeCase { "ReadRequest", WithCrc({ 1, 3, 0x10, 0x00, 0, 2 }),
                          TFrameDirection::Unknown, TFrameKind::Request, "read 2 registers from 0x1000" },
        // Address 0x0300 makes the request's third byte 3: still a request,
        // a reply carries an even byte count.
        TDecodeCase { "ReadRequestLooksLikeByteCount", WithCrc({ 1, 3, 0x03, 0x00, 0, 1 }),
            TFrameDirection::Reply, TFrameKind::Request, "read 1 register from 0x0300" },
        TDecodeCase { "ReadReply", WithCrc({ 1, 3, 4, 0, 42, 0, 43 }), TFrameDirection::Unknown,
            TFrameKind::Reply, "values 42 43" },
        TDecodeCase { "InputRegisters", WithCrc({ 7, 4, 0, 1, 0, 3 }), TFrameDirection::Unknown,
            TFrameKind::Request, "read 3 input registers from 0x0001" },
        TDecodeCase { "Coils", WithCrc({ 7, 1, 0, 0x13, 0, 10 }), TFrameDirection::Unknown,
            TFrameKind::Request, "read 10 coils from 0x0013" },
        TDecodeCase { "DiscreteInputsReply", WithCrc({ 7, 2, 2, 0xCD, 0x01 }), TFrameDirection::Reply,
            TFrameKind::Reply, "status bytes CD 01" },
        TDecodeCase { "WriteRequest", WithCrc({ 1, 6, 0x20, 0x01, 0, 42 }), TFrameDirection::Unknown,
            TFrameKind::Request, "write 42 to 0x2001" },
        TDecodeCase { "WriteEchoKnownAsReply", WithCrc({ 1, 6, 0x20, 0x01, 0, 42 }), TFrameDirection::Reply,
            TFrameKind::Reply, "wrote 42 to 0x2001" },
        TDecodeCase { "Coil", WithCrc({ 1, 5, 0, 0xAC, 0xFF, 0 }), TFrameDirection::Unknown,
            TFrameKind::Request, "set coil 0x00AC on" },
        TDecodeCase { "WriteMultiple", WithCrc({ 1, 16, 0, 1, 0, 2, 4, 0, 10, 1, 2 }),
            TFrameDirection::Unknown, TFrameKind::Request, "write 2 registers from 0x0001: 10 258" },
        TDecodeCase { "WriteMultipleReply", WithCrc({ 1, 16, 0, 1, 0, 2 }), TFrameDirection::Unknown,
            TFrameKind::Reply, "wrote 2 registers from 0x0001" },
        TDecodeCase { "WriteCoils", WithCrc({ 1, 15, 0, 0x13, 0, 10, 2, 0xCD, 0x01 }),
            TFrameDirection::Unknown, TFrameKind::Request, "write 10 coils from 0x0013: status bytes CD 01" },
        TDecodeCase { "Identification", WithCrc({ 1, 43, 0x0E, 1, 0 }), TFrameDirection::Unknown,
            TFrameKind::Request, "read device identification (code 1, object 0)" },
        TDecodeCase { "IdentificationReply",
            WithCrc({ 1, 43, 0x0E, 1, 1, 0, 0, 2, 0, 2, 'K', 'V', 1, 3, 'T', '\n', '2' }),
            TFrameDirection::Reply, TFrameKind::Reply, "device identification: KV; T?2" },
        TDecodeCase { "Exception", TBytes { 0x01, 0x83, 0x02, 0xC0, 0xF1 }, TFrameDirection::Reply,
            TFrameKind::Exception, "exception 2 ILLEGAL DATA ADDRESS" },
        TDecodeCase { "ExceptionBeyondTheNamed", WithCrc({ 1, 0x86, 12 }), TFrameDirection::Unknown,
            TFrameKind::Exception, "exception 12" },
        TDecodeCase { "UnknownCode", WithCrc({ 9, 0x41, 0xAB, 0x00 }), TFrameDirection::Unknown,
            TFrameKind::Request, "function 65: AB 00" },
        TDecodeCase { "KnownCodeOddLength", WithCrc({ 1, 3, 4, 0, 42 }), TFrameDirection::Reply,
            TFrameKind::Reply, "function 3: 04 00 2A" },
        TDecodeCase { "BadCrc", TBytes { 1, 3, 2, 0, 42, 0x38, 0x5C }, TFrameDirection::Reply,
            TFrameKind::Garbled, "garbled: bad CRC" },
        TDecodeCase { "TooShort", TBytes { 0x55 }, TFrameDirection::Unknown, TFrameKind::Garbled,
            "garbled: too short" }),
    [](const ::testing::TestParamInfo<TDecodeCase>& p) { return std::string(p.param.Name); });

TEST(FrameDecoder, FieldsOfReadsAndWrites)
{
    // The CRC is written out here instead of being made by WithCrc, so the check does not rest on
    // the test's own helper.
    const TDecodedFrame req = DecodeFrame(TBytes { 1, 3, 0x12, 0x34, 0, 1, 0xC0, 0xBC });
    EXPECT_TRUE(req.CrcOk);
    EXPECT_EQ(req.Slave, 1);
    EXPECT_EQ(req.Fc, 3);
    EXPECT_TRUE(req.HasAddr && req.HasCount);
    EXPECT_EQ(req.Addr, 0x1234);
    EXPECT_EQ(req.Count, 1);
    // The Has flags tell which fields mean anything: a read request has an address and a count, a
    // read reply only fills Values, and a single write uses Value.
    EXPECT_FALSE(req.HasValues || req.HasValue);

    const TDecodedFrame rep = DecodeFrame(TBytes { 1, 3, 2, 0, 0x2A, 0x39, 0x9B });
    EXPECT_TRUE(rep.HasValues);
    EXPECT_EQ(rep.Values, std::vector<uint16_t>({ 42 }));
    EXPECT_FALSE(rep.HasAddr);

    const TDecodedFrame write = DecodeFrame(TBytes { 1, 6, 0x12, 0x34, 0, 5, 0x0D, 0x7F });
    EXPECT_TRUE(write.HasValue && write.HasAddr);
    EXPECT_EQ(write.Value, 5);
    EXPECT_EQ(write.Addr, 0x1234);

    const TDecodedFrame ex = DecodeFrame(TBytes { 0x01, 0x83, 0x02, 0xC0, 0xF1 });
    EXPECT_EQ(ex.Exception, 2);
    // Fc keeps the byte as sent, with the exception bit set: 0x83 is function 3 plus 0x80. The
    // exception code has its own field.
    EXPECT_EQ(ex.Fc, 0x83);

    const TDecodedFrame unknown = DecodeFrame(WithCrc({ 9, 0x41, 0xAB, 0x00 }));
    // For an unknown function Data holds only what lies between the function code and the CRC.
    EXPECT_EQ(unknown.Data, TBytes({ 0xAB, 0x00 }));
    EXPECT_EQ(unknown.Fc, 0x41);

    // This is the reply from above with other CRC bytes. Slave and Fc are still filled in, but
    // they come from a frame that failed its check, so CrcOk has to be looked at first.
    const TDecodedFrame bad = DecodeFrame(TBytes { 1, 3, 2, 0, 42, 0x38, 0x5C });
    EXPECT_FALSE(bad.CrcOk);
    EXPECT_EQ(bad.Slave, 1);
    EXPECT_EQ(bad.Fc, 3);
    // A garbled frame keeps all its bytes in Data, the address, function and CRC included: seven
    // here.
    EXPECT_EQ(bad.Data.size(), 7u);
}

TEST(FrameDecoder, ModbusTcpFramesByTheirHeader)
{
    // The header is transaction 7, protocol 0 and length 6; the length counts the unit address and
    // the five bytes after it. There is no CRC, so CrcOk here reports whether the header fits the
    // frame.
    const TBytes ok { 0, 7, 0, 0, 0, 6, 1, 3, 0x10, 0, 0, 2 };
    const TDecodedFrame f = DecodeFrame(ok, TFrameDirection::Request, TFrameFraming::Mbap);
    EXPECT_TRUE(f.CrcOk);
    EXPECT_EQ(f.Slave, 1);
    EXPECT_EQ(f.Meaning, "read 2 registers from 0x1000");
    TBytes wrongLength = ok;
    // The length now claims nine bytes where six follow, which must count as garbled even though
    // the request itself is intact.
    wrongLength[5] = 9;
    const TDecodedFrame g = DecodeFrame(wrongLength, TFrameDirection::Request, TFrameFraming::Mbap);
    EXPECT_EQ(g.Kind, TFrameKind::Garbled);
    EXPECT_FALSE(g.CrcOk);
}

// --- the splitter ---

struct TChunk {
    // Arrival time of the whole chunk; its bytes have no times of their own.
    double TMs;
    TBytes Bytes;
};

struct TExpectFrame {
    std::string Hex;
    TFrameKind Kind;
    // Time from the request's last byte to the reply's last byte. Zero is a real value, for a
    // reply that came in the same chunk as its request, so only a negative number can mean none.
    double ReplyMs; // < 0: none
};

struct TSplitCase {
    const char* Name;
    int Baud;
    std::vector<TChunk> Chunks;
    std::vector<TExpectFrame> Frames;
};

const TBytes kReq = WithCrc({ 1, 3, 0x10, 0x00, 0, 2 });
const TBytes kRep = WithCrc({ 1, 3, 4, 0, 42, 0, 43 });
// A write and its echo are the same bytes, so only the order on the line tells them apart:
// FramesWithGaps sends this twice and expects a request, then its reply.
const TBytes kWrite = WithCrc({ 2, 6, 0x20, 0x01, 0, 42 });
const TBytes kEx = { 0x01, 0x83, 0x02, 0xC0, 0xF1 };
const TBytes kWrite16 = WithCrc({ 3, 16, 0, 1, 0, 2, 4, 0, 10, 1, 2 });
const TBytes kWrite16Rep = WithCrc({ 3, 16, 0, 1, 0, 2 });
// Function 0x41 is no standard code, so the header gives no length. UnknownCodeBackToBack still
// expects its end to be found with another frame right behind it.
const TBytes kUnknown = WithCrc({ 9, 0x41, 1, 2, 3, 4, 5 });
// The body of kRep with a wrong CRC, so the header promises a length but the frame fails its
// check.
const TBytes kBad = { 1, 3, 4, 0, 42, 0, 43, 0x11, 0x22 };

// Every byte of `b` a tenth of a millisecond after the last.
std::vector<TChunk> Trickle(const TBytes& b, double fromMs, double stepMs)
{
    std::vector<TChunk> out;
    // The nine bytes of kRep from 10 ms in steps of 1 ms end at 10 + 8 = 18 ms, the reply time
    // FrameOverManyReads expects.
    for (size_t i = 0; i < b.size(); ++i)
        out.push_back({ fromMs + stepMs * static_cast<double>(i), { b[i] } });
    return out;
}

std::vector<TChunk> Chunks(std::initializer_list<std::vector<TChunk>> parts)
{
    // The parts are joined as given and not sorted, so the caller must list them in order of time.
    std::vector<TChunk> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class FrameSplitterTest : public ::testing::TestWithParam<TSplitCase>
{
};

TEST_P(FrameSplitterTest, FramesKindsAndReplyTimes)
{
    const TSplitCase& c = GetParam();
    TFrameSplitter s(c.Baud);
    for (const TChunk& chunk : c.Chunks) {
        // The clock is moved on before the new bytes are fed, so that a long enough silence can
        // end what is still pending instead of letting the new chunk join it.
        s.Idle(chunk.TMs);
        s.Feed(chunk.Bytes.data(), chunk.Bytes.size(), chunk.TMs);
    }
    // No later chunk will end the last frame, so whatever is still held back has to be judged now.
    s.Flush();
    const std::vector<TBusFrame> frames = s.Take();
    // The loop indexes both lists with the same i, so a different number of frames must stop the
    // test here.
    ASSERT_EQ(frames.size(), c.Frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HexText(frames[i].Bytes), c.Frames[i].Hex);
        EXPECT_EQ(FrameKindName(frames[i].Decoded.Kind), FrameKindName(c.Frames[i].Kind));
        EXPECT_EQ(frames[i].HasReplyMs, c.Frames[i].ReplyMs >= 0);
        if (c.Frames[i].ReplyMs >= 0) {
            EXPECT_NEAR(frames[i].ReplyMs, c.Frames[i].ReplyMs, 1e-9);
        }
    }
}

// At 9600 baud the silence is about 4 ms, yet FrameCutByAdapterLatency keeps a frame whole across
// a 16 ms pause: a good start of known length is given more time. TruncatedFrameAtTheEnd shows the
// limit, as 490 ms of quiet makes the piece garbled. Garbled bytes or noise between a request and
// its reply do not undo the pairing, so the reply time still counts from the request.
INSTANTIATE_TEST_SUITE_P(Streams, FrameSplitterTest,
    ::testing::Values(
        TSplitCase { "FramesWithGaps", 9600, { { 0, kReq }, { 20, kRep }, { 60, kWrite }, { 75, kWrite } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kRep), TFrameKind::Reply, 20 },
                { HexText(kWrite), TFrameKind::Request, -1 }, { HexText(kWrite), TFrameKind::Reply, 15 } } },
        TSplitCase { "BackToBackWithoutGap", 9600, { { 5, Cat(Cat(kReq, kRep), kWrite) } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kRep), TFrameKind::Reply, 0 },
                { HexText(kWrite), TFrameKind::Request, -1 } } },
        TSplitCase { "FrameOverManyReads", 9600, Chunks({ { { 0, kReq } }, Trickle(kRep, 10, 1.0) }),
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kRep), TFrameKind::Reply, 18 } } },
        // A USB adapter hands over half a frame and the rest 16 ms later.
        TSplitCase { "FrameCutByAdapterLatency", 9600,
            { { 0, kReq }, { 10, TBytes(kRep.begin(), kRep.begin() + 4) },
                { 26, TBytes(kRep.begin() + 4, kRep.end()) } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kRep), TFrameKind::Reply, 26 } } },
        TSplitCase { "GarbledThenGoodBackToBack", 9600, { { 0, kReq }, { 10, Cat(kBad, kRep) } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kBad), TFrameKind::Garbled, -1 },
                { HexText(kRep), TFrameKind::Reply, 10 } } },
        TSplitCase { "GarbledThenGoodAfterSilence", 9600, { { 0, kReq }, { 10, kBad }, { 30, kRep } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kBad), TFrameKind::Garbled, -1 },
                { HexText(kRep), TFrameKind::Reply, 30 } } },
        TSplitCase { "ExceptionAnswersTheRequest", 19200, { { 0, kReq }, { 8, kEx } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { HexText(kEx), TFrameKind::Exception, 8 } } },
        TSplitCase { "Function16AndUnknownCode", 9600,
            { { 0, kWrite16 }, { 12, kWrite16Rep }, { 40, kUnknown }, { 80, kReq } },
            { { HexText(kWrite16), TFrameKind::Request, -1 }, { HexText(kWrite16Rep), TFrameKind::Reply, 12 },
                { HexText(kUnknown), TFrameKind::Request, -1 },
                { HexText(kReq), TFrameKind::Request, -1 } } },
        TSplitCase { "UnknownCodeBackToBack", 9600, { { 0, Cat(kUnknown, kReq) } },
            { { HexText(kUnknown), TFrameKind::Request, -1 }, { HexText(kReq), TFrameKind::Request, -1 } } },
        TSplitCase { "LoneByteOfNoise", 9600, { { 0, kReq }, { 5, { 0xFF } }, { 20, kRep } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { "FF", TFrameKind::Garbled, -1 },
                { HexText(kRep), TFrameKind::Reply, 20 } } },
        TSplitCase { "NoiseGluedToTheReply", 9600, { { 0, kReq }, { 10, Cat({ 0x00 }, kRep) } },
            { { HexText(kReq), TFrameKind::Request, -1 }, { "00", TFrameKind::Garbled, -1 },
                { HexText(kRep), TFrameKind::Reply, 10 } } },
        // Cut short and never finished: garbled once the line stays quiet.
        TSplitCase { "TruncatedFrameAtTheEnd", 9600,
            { { 0, kReq }, { 10, TBytes(kRep.begin(), kRep.begin() + 5) }, { 500, kReq } },
            { { HexText(kReq), TFrameKind::Request, -1 },
                { HexText(TBytes(kRep.begin(), kRep.begin() + 5)), TFrameKind::Garbled, -1 },
                { HexText(kReq), TFrameKind::Request, -1 } } },
        // A reply from another slave answers nothing.
        TSplitCase { "ReplyOfAnotherSlaveUnpaired", 9600, { { 0, kReq }, { 10, WithCrc({ 5, 3, 2, 0, 1 }) } },
            { { HexText(kReq), TFrameKind::Request, -1 },
                { HexText(WithCrc({ 5, 3, 2, 0, 1 })), TFrameKind::Reply, -1 } } }),
    [](const ::testing::TestParamInfo<TSplitCase>& p) { return std::string(p.param.Name); });

TEST(FrameSplitter, SilenceIsThreeAndAHalfCharactersButNotBelowTheFloor)
{
    // 3.5 characters of 11 bits are 38.5 bit times: about 4.01 ms at 9600 and 32.1 ms at 1200
    // baud.
    EXPECT_NEAR(TFrameSplitter::SilenceMs(9600), 38.5 * 1000 / 9600, 1e-9);
    EXPECT_NEAR(TFrameSplitter::SilenceMs(1200), 38.5 * 1000 / 1200, 1e-9);
    // At 115200 the formula gives only about 0.33 ms, so the floor takes over.
    EXPECT_EQ(TFrameSplitter::SilenceMs(115200), TFrameSplitter::kMinSilenceMs);
}

TEST(FrameSplitter, TimesAndGaps)
{
    // The second argument is the time the line is taken to start at; the first frame's gap is
    // measured from it: 110 - 100 = 10.
    TFrameSplitter s(9600, 100);
    s.Feed(kReq.data(), 4, 110);
    s.Feed(kReq.data() + 4, kReq.size() - 4, 111);
    s.Feed(kRep.data(), kRep.size(), 130);
    const std::vector<TBusFrame> f = s.Take();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].TMs, 110);
    // The request came in two pieces, so it starts at 110 and ends at 111. The gap and the reply
    // time of the next frame both count from that end: 130 - 111 = 19.
    EXPECT_EQ(f[0].EndMs, 111);
    EXPECT_EQ(f[0].GapMs, 10);
    EXPECT_EQ(f[1].GapMs, 19);
    EXPECT_EQ(f[1].ReplyMs, 19);
}

// A frame whose length the header tells comes out as soon as it is whole;
// a garbled one waits for the silence that ends it.
TEST(FrameSplitter, IntactFramesComeOutAtOnceGarbledAfterTheSilence)
{
    TFrameSplitter s(9600);
    s.Feed(kReq.data(), kReq.size(), 0);
    EXPECT_EQ(s.Take().size(), 1u);
    s.Feed(kBad.data(), kBad.size(), 10);
    EXPECT_TRUE(s.Take().empty());
    // Half the silence after the last byte is not enough; the next call, at exactly the full
    // silence, already is, so the limit itself counts as reached.
    s.Idle(10 + s.Silence() / 2);
    EXPECT_TRUE(s.Take().empty());
    s.Idle(10 + s.Silence());
    const std::vector<TBusFrame> f = s.Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Decoded.Kind, TFrameKind::Garbled);
}

// A line that never falls silent and carries nothing intact is still
// judged, in bounded pieces.
TEST(FrameSplitter, EndlessNoiseIsBounded)
{
    TFrameSplitter s(9600);
    TBytes noise(100, 0xFF);
    size_t out = 0;
    for (int i = 0; i < 50; ++i) {
        // Chunks 0.1 ms apart stay far below the 4 ms silence, and neither Idle nor Flush is
        // called, so only a limit on the pending bytes can bring frames out.
        s.Feed(noise.data(), noise.size(), i * 0.1);
        for (const TBusFrame& f : s.Take()) {
            EXPECT_EQ(f.Decoded.Kind, TFrameKind::Garbled);
            out += f.Bytes.size();
        }
    }
    // Of the 5000 bytes fed, some may still be pending at the end; more than 3000 must have come
    // out by then.
    EXPECT_GT(out, 3000u);
}

} // namespace
