// A small animated GIF writer: frames of one size share one colour table and are stored
// with fixed 9-bit codes (no compression gain; the pictures are tiny).
#pragma once

#include <QImage>
#include <QString>
#include <vector>

// Writes the frames (all of the first frame's size, opaque) looping forever, `delayMs`
// between frames. False when the file cannot be written.
bool WriteAnimatedGif(const QString& file, const std::vector<QImage>& frames, int delayMs);
