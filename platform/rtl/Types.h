/*
 * Plain aggregates compared member by member through defaulted equality. Point, Rect and Bounds
 * are small builders; Bounds turns an origin plus an extent into edges.
 */
#pragma once
// Points, sizes and rectangles in pixels. A rectangle includes Left/Top and excludes
// Right/Bottom, as the classic TRect.

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    // Negative when Right lies left of Left; nothing normalizes the edges.
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    // Half-open test: Rect(0,0,10,10) contains (9,9) but not (10,5), and an empty or inverted
    // rectangle contains nothing.
    bool Contains(TPoint point) const {
        return point.X >= Left && point.X < Right && point.Y >= Top && point.Y < Bottom;
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int x, int y) {
    return {x, y};
}
inline TRect Rect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}
inline TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}
