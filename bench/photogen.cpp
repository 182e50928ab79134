// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Writes a 24-megapixel JPEG photo (6000 x 4000, a gradient with grain, so
// that it compresses as a photo does) twice: as it is, and with a 160 x 120
// picture embedded in its Exif data, as a camera writes one.
//   photogen PLAIN.jpg EMBEDDED.jpg
#include "capturefiles.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes.toStdString();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: photogen PLAIN.jpg EMBEDDED.jpg\n");
        return 2;
    }
    QImage photo(6000, 4000, QImage::Format_RGB32);
    std::mt19937 grain(42);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int noise = static_cast<int>(grain() % 24);
            line[x] = qRgb((x * 255 / photo.width() + noise) % 256, (y * 255 / photo.height() + noise) % 256,
                           (128 + noise) % 256);
        }
    }
    const std::string plain = jpeg(photo);
    pairsweep::testing::ThumbnailLayout layout;
    layout.time = "2026:12:20 14:03:55";
    const std::string embedded = pairsweep::testing::withExifThumbnail(
        plain, jpeg(photo.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)), layout);
    std::ofstream(argv[1], std::ios::binary) << plain;
    std::ofstream(argv[2], std::ios::binary) << embedded;
    std::printf("photogen: %s %zu bytes, %s %zu bytes\n", argv[1], plain.size(), argv[2], embedded.size());
    return 0;
}
