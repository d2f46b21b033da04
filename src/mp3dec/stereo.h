#pragma once
// Joint-stereo decoding of one granule (M/S and intensity, MPEG-1 and MPEG-2/2.5) and the
// fold-down of two channels into one.
#include "mp3dec/frame_header.h"
#include "mp3dec/huffman.h"
#include "mp3dec/scale_factors.h"
#include "mp3dec/side_info.h"

// Decodes a joint-stereo granule in place. The left channel's granule decides the band layout;
// `rightFactors` gives the intensity positions. Afterwards both non-zero line counts hold the
// larger of the two (intensity may raise it). `gainsLowered`: the frame's global gains were
// read 2 lower under M/S (frame-list decoder), which already applied M/S's 1/sqrt(2): M/S bands
// are then not scaled again, and intensity bands of the frame get the sqrt(2) back.
void decode_joint_stereo(const FrameHeader& header, const GranuleChannel& left,
                         const ScaleFactors& rightFactors, float leftLines[kGranuleLines],
                         float rightLines[kGranuleLines], int nonZeroLines[2],
                         bool gainsLowered = false);

// Folds a decoded two-channel granule into its left channel: (L + R) / 2 over `lines` lines.
void fold_to_mono(float leftLines[kGranuleLines], const float rightLines[kGranuleLines], int lines);
