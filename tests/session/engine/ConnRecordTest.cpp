#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "session/ConnRecord.h"

namespace session {
namespace {

// A frame as it travels: 4-byte little-endian length, two flag bytes, four
// reserved bytes, then the body.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& body, uint8_t flags = 0) {
  const uint32_t n = static_cast<uint32_t>(body.size());
  std::vector<uint8_t> f(10 + body.size());
  const uint8_t header[10] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), flags, flags, 0, 0, 0,
                              0};
  std::copy(std::begin(header), std::end(header), f.begin());
  std::copy(body.begin(), body.end(), f.begin() + 10);
  return f;
}

std::vector<uint8_t> Body(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

struct Delivered {
  std::vector<uint8_t> body;
  bool onHeap;
};

struct FeedResult {
  std::vector<Delivered> bodies;
  bool tooLong = false;
  size_t receives = 0;
};

// Plays the stream into the record the way the engine does: the stream
// arrives in `segments`, each receive takes at most what the record asks
// for, and every whole message is taken out before the next receive. Stops
// at the first refused header.
FeedResult Feed(ConnRecord& rec, const std::vector<uint8_t>& stream, const std::vector<size_t>& segments) {
  FeedResult out;
  size_t pos = 0;
  for (size_t seg : segments) {
    size_t avail = seg;
    while (avail > 0) {
      auto span = rec.NextReceive();
      const size_t n = std::min(avail, span.size());
      EXPECT_GT(n, 0u);
      std::copy(stream.begin() + pos, stream.begin() + pos + n, span.begin());
      pos += n;
      avail -= n;
      ++out.receives;
      auto p = rec.Received(n);
      while (p == ConnRecord::Progress::kBody) {
        auto b = rec.Body();
        out.bodies.push_back({{b.begin(), b.end()}, rec.BodyOnHeap()});
        p = rec.FinishBody();
        EXPECT_FALSE(rec.BodyOnHeap());
      }
      if (p == ConnRecord::Progress::kTooLong) {
        out.tooLong = true;
        return out;
      }
    }
  }
  EXPECT_EQ(pos, stream.size());
  return out;
}

std::vector<size_t> Chunks(size_t total, size_t size) {
  std::vector<size_t> s;
  for (size_t done = 0; done < total; done += size) s.push_back(std::min(size, total - done));
  return s;
}

TEST(ConnRecord, AssemblesFramesFromAnySegmentation) {
  struct Case {
    const char* name;
    size_t inlineSize;
    std::vector<size_t> bodySizes;
    std::vector<size_t> segments;  // empty: see chunk
    std::vector<bool> onHeap;
    size_t chunk = 0;  // with no segments: pieces of this size (0: one segment)
  };
  const Case cases[] = {
      {"header split 3 + 7, body in many pieces", 8192, {200}, {3, 7, 1, 50, 49, 100}, {false}},
      {"two frames in one segment", 8192, {20, 30}, {}, {false, false}},
      {"body exactly the inline size stays inline", 8192, {8192}, {}, {false}},
      {"one byte more goes to the heap", 8192, {8193}, {}, {true}},
      {"heap body in small pieces, then an inline one", 8192, {20000, 5}, {}, {true, false}, 1000},
      {"empty body is delivered with its header", 8192, {0, 4}, {10, 14}, {false, false}},
      {"empty bodies back to back", 8192, {0, 0, 0}, {}, {false, false, false}},
      {"smaller inline buffer", 2048, {2048, 2049}, {}, {false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnRecord rec(ConnHandle{1}, c.inlineSize, true, 0);
    rec.BeginReceiving();
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t i = 0; i < c.bodySizes.size(); ++i) {
      bodies.push_back(Body(c.bodySizes[i], static_cast<uint8_t>(i + 1)));
      auto f = Frame(bodies.back());
      stream.insert(stream.end(), f.begin(), f.end());
    }
    auto segments = !c.segments.empty() ? c.segments : Chunks(stream.size(), c.chunk ? c.chunk : stream.size());
    ASSERT_EQ(std::accumulate(segments.begin(), segments.end(), size_t{0}), stream.size());
    auto r = Feed(rec, stream, segments);
    EXPECT_FALSE(r.tooLong);
    ASSERT_EQ(r.bodies.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(r.bodies[i].body, bodies[i]) << "body " << i;
      EXPECT_EQ(r.bodies[i].onHeap, c.onHeap[i]) << "body " << i;
    }
  }
}

TEST(ConnRecord, FramesThatArriveTogetherTakeOneReceive) {
  // Two whole frames and the head of a third in one segment: one receive
  // takes all of it and hands out both bodies; the rest of the third frame
  // (split inside its header) completes it with one more receive each.
  ConnRecord rec(ConnHandle{1}, 8192, true, 0);
  rec.BeginReceiving();
  std::vector<uint8_t> stream;
  std::vector<std::vector<uint8_t>> bodies;
  for (size_t n : {669, 30, 500}) {
    bodies.push_back(Body(n, static_cast<uint8_t>(n)));
    auto f = Frame(bodies.back());
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const size_t firstTwo = 10 + 669 + 10 + 30;
  auto r = Feed(rec, stream, {firstTwo + 4, 6, stream.size() - firstTwo - 10});
  EXPECT_EQ(r.receives, 3u);
  ASSERT_EQ(r.bodies.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.bodies[i].body, bodies[i]) << "body " << i;
}

TEST(ConnRecord, AFullBufferOfPartialFramesStillLeavesRoom) {
  // Frames that straddle the end of the buffer, one after another: the
  // incomplete one moves to the front, so the record always asks for bytes
  // and every body comes out whole.
  ConnRecord rec(ConnHandle{1}, 2048, true, 0);
  rec.BeginReceiving();
  std::vector<uint8_t> stream;
  std::vector<std::vector<uint8_t>> bodies;
  for (size_t i = 0; i < 40; ++i) {
    bodies.push_back(Body(2048 - i * 37, static_cast<uint8_t>(i)));
    auto f = Frame(bodies.back());
    stream.insert(stream.end(), f.begin(), f.end());
  }
  auto r = Feed(rec, stream, {stream.size()});
  EXPECT_FALSE(r.tooLong);
  ASSERT_EQ(r.bodies.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(r.bodies[i].body, bodies[i]) << "body " << i;
    EXPECT_FALSE(r.bodies[i].onHeap) << "body " << i;
  }
}

TEST(ConnRecord, RefusesBodiesOverTheBoundBeforeAllocating) {
  struct Case {
    uint32_t length;
    bool refused;
  };
  const Case cases[] = {
      {ConnRecord::kMaxBodyLength, false},
      {ConnRecord::kMaxBodyLength + 1, true},
      {0xFFFFFFFFu, true},
  };
  for (const auto& c : cases) {
    ConnRecord rec(ConnHandle{1}, 8192, true, 0);
    rec.BeginReceiving();
    const uint8_t header[10] = {uint8_t(c.length), uint8_t(c.length >> 8), uint8_t(c.length >> 16),
                                uint8_t(c.length >> 24)};
    auto span = rec.NextReceive();
    std::copy(std::begin(header), std::end(header), span.begin());
    auto p = rec.Received(10);
    EXPECT_EQ(p == ConnRecord::Progress::kTooLong, c.refused) << c.length;
    if (!c.refused) {
      EXPECT_EQ(rec.NextReceive().size(), c.length);
    }
  }
}

TEST(ConnRecord, UnframedStreamDeliversEachChunk) {
  ConnRecord rec(ConnHandle{1}, 2048, false, 0);
  rec.BeginReceiving();
  EXPECT_EQ(rec.GetPhase(), ConnRecord::kUnframed);
  EXPECT_EQ(rec.NextReceive().size(), 2048u);
  auto span = rec.NextReceive();
  span[0] = 'a';
  span[1] = 'b';
  ASSERT_EQ(rec.Received(2), ConnRecord::Progress::kBody);
  EXPECT_EQ(rec.Body().size(), 2u);
  EXPECT_EQ(rec.Body()[1], 'b');
  rec.FinishBody();
  EXPECT_EQ(rec.GetPhase(), ConnRecord::kUnframed);
}

}  // namespace
}  // namespace session
