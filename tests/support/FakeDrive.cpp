/*
 * Connects the slave engine to the line: every frame the master sends is handled at once and the
 * reply returned as timed chunks.
 */
#include "FakeDrive.h"

TFakeDrive::TFakeDrive(uint8_t address)
    : FSlave(address)
{
    FLine.SetResponder([this](const TBytes& request) {
        std::vector<TReplyChunk> chunks;
        TSlaveReply r;
        if (!FSlave.HandleFrame(request, r))
            return chunks;
        // A 7-byte reply with StallAt 3 leaves as 3 bytes, then 4 more StallMs later.
        if (r.StallAt > 0 && r.StallAt < r.Bytes.size()) {
            chunks.push_back(
                { r.DelayMs, TBytes(r.Bytes.begin(), r.Bytes.begin() + static_cast<long>(r.StallAt)) });
            chunks.push_back(
                { r.StallMs, TBytes(r.Bytes.begin() + static_cast<long>(r.StallAt), r.Bytes.end()) });
        } else {
            chunks.push_back({ r.DelayMs, r.Bytes });
        }
        return chunks;
    });
}
