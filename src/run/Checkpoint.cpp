#include "run/Checkpoint.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "automaton/AliveFlags.h"
#include "parallel/UninitialisedVector.h"

namespace quorvel {

namespace {

std::size_t varintSize(uint64_t value) {
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7) {
        ++size;
    }
    return size;
}

constexpr std::size_t kMaxVarintBytes = 10;
constexpr std::size_t kMaxAgeBytes = 5;

char* writeVarint(char* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

}  // namespace

void appendVarint(std::string& bytes, uint64_t value) {
    char buffer[kMaxVarintBytes];
    bytes.append(buffer, static_cast<std::size_t>(writeVarint(buffer, value) - buffer));
}

uint64_t readVarint(const std::string& bytes, std::size_t& position) {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (position >= bytes.size()) {
            throw std::runtime_error("Truncated page data");
        }
        const auto byte = static_cast<uint8_t>(bytes[position++]);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    throw std::runtime_error("Overlong number in page data");
}

std::string encodeCheckpoint(const Automaton& automaton) {
    // Two passes over the flags, eight at a time, each split between the automaton's threads
    // by whole bytes of the bitmap: the first sizes the list form, so the shorter of list and
    // bitmap is known before anything is written (unless the live count alone tells); the
    // second writes each part's tiles into
    // a buffer of its own, sized for the worst case, and the parts are joined in order. No copy
    // of the live set is made, which a checkpoint of millions of tiles would otherwise pay for
    // each time.
    const std::vector<uint8_t>& alive = automaton.aliveFlags();
    const std::size_t tileCount = alive.size();
    const std::size_t bitmapBytes = (tileCount + 7) / 8;
    WorkerPool* pool = automaton.pool();
    struct Part {
        std::size_t begin = 0;
        std::size_t end = 0;
        int64_t firstLive = -1;
        int64_t lastLive = -1;
        std::size_t liveCount = 0;
        // The list form's gaps after the part's first live tile.
        std::size_t innerListBytes = 0;
        // Sized for the worst case, so left unwritten until written.
        UninitialisedVector<char> bytes;
    };
    std::vector<Part> parts(partsOf(pool));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const PartRange bytes = partOf(bitmapBytes, parts.size(), k);
        parts[k].begin = std::min(tileCount, bytes.begin * 8);
        parts[k].end = std::min(tileCount, bytes.end * 8);
    }
    // The list form takes at least a byte a live tile: with more live tiles than bitmap bytes
    // the bitmap is shorter, and the parts need not be sized first.
    const bool surelyBitmap = static_cast<std::size_t>(automaton.liveCount()) > bitmapBytes;
    const auto sizeList = [&](std::size_t k) {
        Part& part = parts[k];
        forEachLiveTile(alive, part.begin, part.end, [&](std::size_t index) {
            if (part.lastLive >= 0) {
                part.innerListBytes += varintSize(
                    static_cast<uint64_t>(static_cast<int64_t>(index) - part.lastLive - 1));
            } else {
                part.firstLive = static_cast<int64_t>(index);
            }
            part.lastLive = static_cast<int64_t>(index);
            ++part.liveCount;
        });
    };
    if (!surelyBitmap) {
        runParts(pool, sizeList);
    }
    // Each part's list starts from the last live tile before it.
    std::vector<int64_t> previousOf(parts.size());
    std::size_t listBytes = 0;
    int64_t previous = -1;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        previousOf[k] = previous;
        if (parts[k].liveCount != 0) {
            listBytes += parts[k].innerListBytes +
                         varintSize(static_cast<uint64_t>(parts[k].firstLive - previous - 1));
            previous = parts[k].lastLive;
        }
    }
    const bool bitmap = surelyBitmap || bitmapBytes < listBytes;

    runParts(pool, [&](std::size_t k) {
        Part& part = parts[k];
        // At most 5 bytes an age (ages fit 32 bits) beside the tiles; unsized parts take the
        // worst case of every tile live.
        part.bytes.resize(
            (bitmap ? (part.end - part.begin + 7) / 8 : part.innerListBytes + kMaxVarintBytes) +
            (surelyBitmap ? part.end - part.begin : part.liveCount) * kMaxAgeBytes);
        char* out = part.bytes.data();
        if (bitmap) {
            for (std::size_t first = part.begin; first < part.end; first += 8) {
                *out++ = static_cast<char>(packedFlags(alive, first));
            }
        }
        int64_t last = previousOf[k];
        forEachLiveTile(alive, part.begin, part.end, [&](std::size_t index) {
            if (!bitmap) {
                out =
                    writeVarint(out, static_cast<uint64_t>(static_cast<int64_t>(index) - last - 1));
            }
            out = writeVarint(out, automaton.age(index) - 1);
            last = static_cast<int64_t>(index);
        });
        part.bytes.resize(static_cast<std::size_t>(out - part.bytes.data()));
    });

    std::string bytes(2 * kMaxVarintBytes, '\0');
    char* out = &bytes[0];
    out = writeVarint(out, bitmap ? kCheckpointBitmap : kCheckpointList);
    out = writeVarint(out, static_cast<uint64_t>(automaton.liveCount()));
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    std::size_t size = bytes.size();
    for (const Part& part : parts) {
        size += part.bytes.size();
    }
    bytes.reserve(size);
    if (bitmap) {
        // Bitmap bytes of every part, then the ages of every part.
        for (const Part& part : parts) {
            bytes.append(part.bytes.data(), (part.end - part.begin + 7) / 8);
        }
        for (const Part& part : parts) {
            const std::size_t ages = (part.end - part.begin + 7) / 8;
            bytes.append(part.bytes.data() + ages, part.bytes.size() - ages);
        }
    } else {
        for (const Part& part : parts) {
            bytes.append(part.bytes.data(), part.bytes.size());
        }
    }
    return bytes;
}

Population loadCheckpoint(const std::string& bytes, int32_t step, std::size_t tileCount) {
    Population population;
    population.alive.assign(tileCount, 0);
    population.age.assign(tileCount, 0);
    std::size_t position = 0;
    const uint64_t kind = readVarint(bytes, position);
    if (kind != kCheckpointList && kind != kCheckpointBitmap) {
        throw std::runtime_error("Unknown checkpoint kind in page data");
    }
    const uint64_t count = readVarint(bytes, position);
    const std::size_t bitmapAt = position;
    const std::size_t bitmapBytes = (tileCount + 7) / 8;
    if (kind == kCheckpointBitmap) {
        if (bytes.size() - position < bitmapBytes) {
            throw std::runtime_error("Truncated page data");
        }
        position += bitmapBytes;
    }
    std::size_t nextInBitmap = 0;
    int64_t previous = -1;
    for (uint64_t k = 0; k < count; ++k) {
        if (kind == kCheckpointList) {
            const uint64_t gap = readVarint(bytes, position);
            if (gap >= static_cast<uint64_t>(static_cast<int64_t>(tileCount) - previous - 1)) {
                throw std::runtime_error("Tile index out of range in page data");
            }
            previous += 1 + static_cast<int64_t>(gap);
        } else {
            while (nextInBitmap < tileCount &&
                   (static_cast<uint8_t>(bytes[bitmapAt + nextInBitmap / 8]) >> (nextInBitmap % 8) &
                    1) == 0) {
                ++nextInBitmap;
            }
            if (nextInBitmap == tileCount) {
                throw std::runtime_error("Tile index out of range in page data");
            }
            previous = static_cast<int64_t>(nextInBitmap++);
        }
        const uint64_t ageMinusOne = readVarint(bytes, position);
        if (ageMinusOne > static_cast<uint64_t>(step)) {
            throw std::runtime_error("Age out of range in page data");
        }
        population.alive[static_cast<std::size_t>(previous)] = 1;
        population.age[static_cast<std::size_t>(previous)] = static_cast<uint32_t>(ageMinusOne + 1);
    }
    if (position != bytes.size()) {
        throw std::runtime_error("Trailing bytes in page data");
    }
    return population;
}

}  // namespace quorvel
