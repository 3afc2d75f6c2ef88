// Pictures: JPEG through libjpeg (quality, damaged data), BMP round trips, the picture holder.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/JPEGImage.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/Picture.h"
#include "common/testutil.h"
#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

using namespace gfx;

namespace {

// A picture with gradients, fine detail and text, so compression has something to lose.
QImage photoLike(int w = 160, int h = 120)
{
    // Each channel follows a rule, so the picture has smooth ramps and a fine pattern: red rises
    // with x, green with y, and blue stays in 100..140. For example, at x = 80 and w = 160 the red
    // value is 80 * 255 / 160 = 127.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, 100 + ((x * 7 + y * 13) % 41)));
    // The text is drawn through the bitmap's canvas on top of the gradient, and the image is then
    // read back out of the bitmap.
    TBitmap b(img);
    b.Canvas().Font().SetName(QStringLiteral("Arial"));
    b.Canvas().Font().SetSize(14);
    b.Canvas().Brush().SetStyle(bsClear);
    b.Canvas().TextOut(10, 40, QStringLiteral("Фото 123"));
    return b.Image();
}

// A run-length compressed bitmap (8 or 4 bits per pixel, 16 grey levels) of runs of 4 pixels whose
// value follows the column and the row; the end-of-bitmap mark only at the end. *dataStart gets the
// offset of the compressed rows.
QByteArray runLengthBitmap(int bits, int w, int h, int* dataStart = nullptr)
{
    QByteArray data;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; x += 4) {
            const int v = (x / 4 + y) % 16;
            // Each pair is a count of 4 and a value. At 4 bits both nibbles hold v, so all four
            // pixels match. With y = 11 and x = 0, v is 11.
            data.append(char(4));
            data.append(char(bits == 8 ? v : (v << 4) | v));
        }
        // The pair 0,0 ends a row. With w = 32, a row takes 8 pairs plus these 2 bytes, which is
        // 18 bytes; the test uses that figure as rowBytes.
        data.append('\0');
        data.append('\0');
    }
    // The pair 0,1 marks the end of the bitmap and appears only once, after the top row.
    data.append('\0');
    data.append('\1');
    const int colours = 16;
    // The data offset is the 14-byte file header, plus the 40-byte info header, plus 16 palette
    // entries of 4 bytes each: 118.
    const quint32 off = 14 + 40 + colours * 4;
    QByteArray f("BM");
    auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) f.append(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](quint16 v) { f.append(char(v & 0xFF)); f.append(char(v >> 8)); };
    // These fields are written little-endian, in header order: file size, reserved, data offset,
    // header size, width, height, planes and bits.
    put32(off + quint32(data.size()));
    put32(0);
    put32(off);
    put32(40);
    put32(quint32(w));
    put32(quint32(h));
    put16(1);
    put16(quint16(bits));
    // A compression code of 1 means 8-bit run-length data and 2 means 4-bit run-length data.
    put32(bits == 8 ? 1 : 2);
    put32(quint32(data.size()));
    // 3780 pixels per metre is about 96 dots per inch.
    put32(3780);
    put32(3780);
    put32(colours);
    put32(0);
    // Palette entries are blue, green, red and a zero byte, all set to i * 16. So index 15 is grey
    // 240, and a decoded pixel's red value is 16 times its run value.
    for (int i = 0; i < colours; ++i) {
        f.append(char(i * 16));
        f.append(char(i * 16));
        f.append(char(i * 16));
        f.append('\0');
    }
    if (dataStart)
        *dataStart = int(off);
    return f + data;
}

// The result is the mean absolute difference per colour channel, on a scale of 0..255, ignoring
// alpha. b must be at least as large as a.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The compression quality is set before saving, so the bitmap's pixels are compressed at that
// quality.
QByteArray jpegAt(int quality, const QImage& img)
{
    TJPEGImage jpeg;
    jpeg.Assign(TBitmap(img));
    jpeg.SetCompressionQuality(quality);
    return jpeg.SaveToBytes();
}

} // namespace

TEST(Jpeg, QualityIsHonouredAndBothReadersAcceptTheFile)
{
    const QImage source = photoLike();
    const QByteArray high = jpegAt(90, source);
    const QByteArray low = jpegAt(30, source);
    // A lower quality must give a smaller file for the same pixels.
    EXPECT_LT(low.size(), high.size());
    for (const QByteArray* bytes : {&high, &low}) {
        QImage ours;
        QString error;
        ASSERT_TRUE(jpeg::decode(*bytes, ours, &error)) << error.toStdString();
        EXPECT_EQ(ours.size(), source.size());
        QImage qts;
        ASSERT_TRUE(qts.loadFromData(*bytes, "JPG"));
        EXPECT_EQ(qts.size(), source.size());
        // Both decoders read the same file, so they may differ only slightly, as in their
        // rounding.
        EXPECT_LT(meanDifference(ours, qts.convertToFormat(QImage::Format_RGB32)), 1.5);
    }
    QImage hi, lo;
    jpeg::decode(high, hi);
    jpeg::decode(low, lo);
    // The higher quality must lie closer to the source, and also be reasonably near it in absolute
    // terms.
    EXPECT_LT(meanDifference(hi, source), meanDifference(lo, source));
    EXPECT_LT(meanDifference(hi, source), 12.0);

    // Greyscale output has one component.
    QByteArray grey;
    // The final argument asks for greyscale output. Qt reads a one-component JPEG as Grayscale8.
    ASSERT_TRUE(jpeg::encode(source, 75, grey, nullptr, true));
    QImageReader reader;
    QBuffer buffer(&grey);
    reader.setDevice(&buffer);
    EXPECT_EQ(reader.read().format(), QImage::Format_Grayscale8);
}

TEST(Jpeg, TruncatedOrCorruptDataIsAClearErrorAndLeavesThePictureAlone)
{
    const QByteArray good = jpegAt(75, photoLike());
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(good);
    ASSERT_EQ(jpeg.Width(), 160);

    QByteArray corrupt = good;
    // Every seventh byte from the middle is overwritten, stopping before the last two bytes, so
    // the end-of-image marker survives.
    for (int i = int(corrupt.size()) / 2; i < corrupt.size() - 2; i += 7)
        corrupt[i] = char(0xFF);
    QByteArray huge = good; // a frame header asking for 65535 x 65535 pixels
    // After the FF C0 frame marker come the length (+2,+3), the precision (+4), then the height
    // (+5,+6) and width (+7,+8) in big-endian order.
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i = 5; i <= 8; ++i)
        huge[sof + i] = char(0xFF);
    QByteArray claims = good; // 8000 x 8000 pixels, within the limit, from a file of a few kilobytes
    for (const auto& [at, v] : {std::pair{5, 8000}, std::pair{7, 8000}}) {
        // The value is written big-endian: 8000 = 0x1F40, so the bytes are 0x1F and 0x40.
        claims[sof + at] = char(v >> 8);
        claims[sof + at + 1] = char(v & 0xFF);
    }
    QByteArray badHeader = good;
    badHeader[3] = 0x7F; // the first segment's length now runs past the data
    const QByteArray samples[] = {good.left(good.size() / 2), good.left(200), good.left(3), corrupt, badHeader,
                                  huge, claims, QByteArray("\xFF\xD8\xFF\xD9", 4), QByteArray("not a picture"), QByteArray()};
    // Every sample must be refused, and each load comes after the good one, so a refusal can be
    // checked to leave the earlier picture in place.
    for (const QByteArray& bytes : samples) {
        try {
            jpeg.LoadFromBytes(bytes);
            ADD_FAILURE() << "accepted " << bytes.size() << " damaged bytes";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error: "))) << e.what();
            // The prefix "JPEG error: " is 12 characters long, so this requires some detail after
            // it.
            EXPECT_GT(e.Message().size(), 12);
        }
        // A failed load keeps the width and the exact saved bytes from before.
        EXPECT_EQ(jpeg.Width(), 160);
        EXPECT_EQ(jpeg.SaveToBytes(), good);
    }

    // Every cut of the file either decodes or fails cleanly.
    for (qsizetype n = 0; n < good.size(); n += 13) {
        QImage img;
        QString error;
        if (!jpeg::decode(good.left(n), img, &error)) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(Jpeg, HarmlessHeaderWarningsDoNotRefuseThePicture)
{
    // Warnings about the header alone (a later JFIF revision, an unknown colour transform note) leave
    // every pixel intact; only damaged image data refuses a picture.
    const QByteArray good = jpegAt(75, photoLike(48, 32));
    // This checks that the JFIF identifier sits at offset 6, right after the start marker and the
    // segment's marker and length.
    ASSERT_EQ(good.mid(6, 5), QByteArray("JFIF\0", 5));
    QImage expected;
    ASSERT_TRUE(jpeg::decode(good, expected));
    QByteArray revision = good;
    // Byte 11 is the major version that follows the identifier, so setting it to 2 gives a later
    // revision.
    revision[11] = 2;
    // This is an Adobe APP14 segment with length 14: the 2 length bytes plus 12 bytes made of
    // "Adobe", version 100, two flag words and a transform byte. A transform of 7 is not one of
    // the defined values.
    const QByteArray adobe("\xFF\xEE\x00\x0E" "Adobe" "\x00\x64\x00\x00\x00\x00\x07", 16);
    // Offset 20 is where the JFIF segment ends when it is 18 bytes: a 2-byte marker plus a length
    // of 16.
    const QByteArray transform = good.left(2) + adobe + good.mid(20); // in place of the JFIF marker
    for (const QByteArray& bytes : {revision, transform}) {
        QImage image;
        QString error;
        EXPECT_TRUE(jpeg::decode(bytes, image, &error)) << error.toStdString();
        // The decoded pixels must equal those from the unaltered file.
        EXPECT_EQ(image, expected);
    }
}

TEST(Jpeg, LoadedBytesAreSavedUnchangedAndNewPixelsAreCompressed)
{
    const QByteArray original = jpegAt(60, photoLike());
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(original);
    jpeg.SetCompressionQuality(95);
    // Bytes loaded from a file are kept as they are until Compress is called.
    EXPECT_EQ(jpeg.SaveToBytes(), original) << "a quality change alone does not recompress";
    // Compress recompresses at the quality now set, 95, so the output differs.
    jpeg.Compress();
    EXPECT_NE(jpeg.SaveToBytes(), original);

    TJPEGImage copy;
    copy.Assign(jpeg);
    // Assign carries over the stored compressed bytes.
    EXPECT_EQ(copy.SaveToBytes(), jpeg.SaveToBytes());

    jpeg.Assign(TBitmap(photoLike(40, 30)));
    EXPECT_EQ(jpeg.Width(), 40);
    jpeg.SetCompressionQuality(90);
    // After Assign from a bitmap, each save compresses at the current quality, with no call to
    // Compress.
    const QByteArray at90 = jpeg.SaveToBytes();
    jpeg.SetCompressionQuality(30);
    EXPECT_LT(jpeg.SaveToBytes().size(), at90.size()) << "new pixels follow the quality in force";
    QImage back;
    ASSERT_TRUE(jpeg::decode(jpeg.SaveToBytes(), back));
    EXPECT_EQ(back.size(), QSize(40, 30));

    TJPEGImage empty;
    EXPECT_TRUE(empty.SaveToBytes().isEmpty());
}

TEST(Bmp, RoundTripIsExact)
{
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        // At 24 bits a row of 37 pixels takes 111 bytes and is padded to 112. At 32 bits it takes
        // 148, which is already a multiple of 4.
        TBitmap b(photoLike(37, 11)); // odd width: rows are padded
        b.SetPixelFormat(format);
        const QByteArray bytes = b.SaveToBytes();
        EXPECT_EQ(bytes.left(2), QByteArray("BM"));
        // storedSize must report the whole file length, header plus pixels.
        EXPECT_EQ(bmp::storedSize(bytes), bytes.size());

        TBitmap back;
        back.LoadFromBytes(bytes);
        EXPECT_EQ(back.PixelFormat(), format);
        EXPECT_EQ(back.Image(), b.Image());
        // Loading and saving again must give the same bytes.
        EXPECT_EQ(back.SaveToBytes(), bytes);

        QImage qts;
        ASSERT_TRUE(qts.loadFromData(bytes, "BMP"));
        EXPECT_EQ(qts.convertToFormat(QImage::Format_RGB32), b.Image());
    }

    // A file written elsewhere (8-bit with a palette) is kept byte for byte until it is drawn on.
    QImage indexed = photoLike(20, 10).convertToFormat(QImage::Format_Indexed8);
    QByteArray foreign;
    QBuffer out(&foreign);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(indexed.save(&out, "BMP"));
    TBitmap kept;
    kept.LoadFromBytes(foreign);
    EXPECT_EQ(kept.PixelFormat(), pf8bit);
    EXPECT_EQ(kept.SaveToBytes(), foreign);
    // Reading a pixel must not change the saved bytes; writing one (next) must lead to
    // re-encoding.
    kept.Canvas().Pixel(0, 0); // reading changes nothing
    EXPECT_EQ(kept.SaveToBytes(), foreign);
    kept.Canvas().SetPixel(0, 0, clRed);
    EXPECT_NE(kept.SaveToBytes(), foreign);
    TBitmap redrawn;
    redrawn.LoadFromBytes(kept.SaveToBytes());
    EXPECT_EQ(redrawn.Canvas().Pixel(0, 0), clRed);
}

TEST(Bmp, ABitmapCanvasIsAScreenSurfaceWhateverTheFileRecords)
{
    QImage print = photoLike(10, 10);
    // 11811 pixels per metre is 300 dpi.
    print.setDotsPerMeterX(11811); // 300 dpi
    print.setDotsPerMeterY(11811);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(print.save(&out, "BMP"));
    TBitmap b;
    b.LoadFromBytes(bytes);
    // The canvas reports 96 whatever resolution the file records.
    EXPECT_EQ(b.Canvas().PixelsPerInch(), 96);
    b.Canvas().Font().SetSize(10);
    // Font height is minus the pixel size: 10 * 96 / 72 = 13.33, which rounds to 13.
    EXPECT_EQ(b.Canvas().Font().Height(), -13);
}

TEST(Bmp, DamagedFilesAreRefused)
{
    const QByteArray good = TBitmap(photoLike(16, 16)).SaveToBytes();
    QByteArray hugeWidth = good;
    // Offsets 18..21 hold the width in little-endian order, giving 0x10FFFFFF here.
    hugeWidth[18] = char(0xFF);
    hugeWidth[19] = char(0xFF);
    hugeWidth[20] = char(0xFF);
    hugeWidth[21] = 0x10;
    struct Case { QByteArray bytes; const char* message; };
    const Case cases[] = {
        {good.left(good.size() - 5), "Bitmap data is truncated"},
        {good.left(30), "Bitmap image is not valid"},
        {hugeWidth, "Bitmap image is not valid"},
        {QByteArray("BM"), "Bitmap image is not valid"},
        {QByteArray("GIF89a"), "Bitmap image is not valid"},
    };
    // Each case starts from a 3x3 bitmap, so a refusal can be checked to leave it unchanged.
    for (const Case& k : cases) {
        TBitmap b(3, 3);
        try {
            b.LoadFromBytes(k.bytes);
            ADD_FAILURE() << k.message;
        } catch (const EInvalidGraphic& e) {
            // The exact message distinguishes a cut-short file from a malformed header.
            EXPECT_STREQ(e.what(), k.message);
        }
        EXPECT_EQ(b.Width(), 3);
    }
}

TEST(Bmp, HeaderNumbersAtTheirLimitsDoNotOverflowTheRowArithmetic)
{
    // Width 2^31 - 1, height -2^31, 65535 bits per pixel, header size near 2^32: each product or sum
    // overflowed 64 bits (or wrapped 32) before the check; now each is a plain refusal.
    const QByteArray good = TBitmap(photoLike(4, 4)).SaveToBytes();
    // This writes size bytes of value at offset at, least significant byte first.
    auto with = [&](int at, quint32 value, int size) {
        QByteArray b = good;
        for (int i = 0; i < size; ++i)
            b[at + i] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    // Offset 28 holds bits per pixel (here 65535). Offsets 18..25 hold width 0x7FFFFFFF and height
    // 0x80000000, which is -2^31 as a signed value.
    const QByteArray hugeAll = with(28, 0xFFFF, 2).replace(18, 8, QByteArray("\xff\xff\xff\x7f\x00\x00\x00\x80", 8));
    // Offset 14 is the info header size and offset 10 is the data offset, each pushed near the
    // 32-bit limit.
    const QByteArray cases[] = {hugeAll, with(28, 0xFFFF, 2), with(14, 0xFFFFFFF8u, 4), with(10, 0xFFFFFFFFu, 4)};
    for (const QByteArray& bytes : cases) {
        // The extent computed from the header alone must never exceed 2^32 - 1.
        EXPECT_EQ(gfx::bmp::storedExtent(bytes.left(gfx::bmp::HeadSize)) > 0xFFFFFFFFLL, false);
        QString error;
        EXPECT_TRUE(gfx::bmp::decode(bytes, nullptr, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
    // When the header's numbers are impossible, storedExtent reports -1.
    EXPECT_EQ(gfx::bmp::storedExtent(hugeAll.left(gfx::bmp::HeadSize)), -1);
}

TEST(Bmp, RunLengthCompressedFilesAreReadWholeOrRefused)
{
    for (int bits : {8, 4}) {
        int start = 0;
        const QByteArray whole = runLengthBitmap(bits, 32, 12, &start);
        TBitmap b;
        b.LoadFromBytes(whole);
        EXPECT_EQ(b.PixelFormat(), bits == 8 ? pf8bit : pf4bit);
        ASSERT_EQ(b.Width(), 32);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(qRed(b.Image().pixel(x, y)), ((x / 4 + y) % 16) * 16) << bits << " " << x << "," << y;
        // The compressed file is saved back unchanged, and not re-encoded.
        EXPECT_EQ(b.SaveToBytes(), whole);

        // Cut anywhere before the last row is complete: the rest of the picture is missing.
        const int rowBytes = (32 / 4) * 2 + 2;
        // The cuts are: the headers only; partway through the first row; after five rows; and
        // without the last row. For 12 rows the file is 118 + 12 * 18 + 2 = 336 bytes, so the last
        // cut is 316, which is 118 + 11 * 18.
        for (int cut : {start, start + 7, start + rowBytes * 5, int(whole.size()) - rowBytes - 2}) {
            TBitmap t(3, 3);
            try {
                t.LoadFromBytes(whole.left(cut));
                ADD_FAILURE() << bits << " bits, " << cut << " of " << whole.size() << " bytes accepted";
            } catch (const EInvalidGraphic& e) {
                EXPECT_STREQ(e.what(), "Bitmap data is truncated");
            }
            EXPECT_EQ(t.Width(), 3);
        }
        // Without its end mark, a picture whose rows are all there is still whole.
        TBitmap unmarked;
        // Only the two end-mark bytes 0,1 are dropped here.
        unmarked.LoadFromBytes(whole.left(whole.size() - 2));
        EXPECT_EQ(unmarked.Image(), b.Image());
    }
}

TEST(Bmp, StreamReadsOnlyTheBitmapsOwnBytes)
{
    const QByteArray bytes = TBitmap(photoLike(9, 9)).SaveToBytes();
    QByteArray data = bytes + QByteArray("TRAILER");
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    TBitmap b;
    b.LoadFromStream(stream);
    // The loader must stop exactly at the bitmap's end and leave the trailer unread.
    EXPECT_EQ(stream.pos(), bytes.size());
    EXPECT_EQ(stream.readAll(), QByteArray("TRAILER"));
    EXPECT_EQ(b.Width(), 9);
}

TEST(Bmp, AWrongFileSizeInTheHeaderLosesNothing)
{
    // Readers go by the picture header; the file size field is often 0 or off. A bitmap loaded from
    // such a file is kept whole (its size field then tells the truth) and reads back from a stream.
    const QByteArray good = TBitmap(photoLike(9, 7)).SaveToBytes();
    int start = 0;
    const QByteArray packed = runLengthBitmap(8, 16, 4, &start);
    // This overwrites the file size field at offsets 2..5.
    auto withSize = [](QByteArray bytes, quint32 size) {
        for (int i = 0; i < 4; ++i)
            bytes[2 + i] = char((size >> (8 * i)) & 0xFF);
        return bytes;
    };
    // The file size field is set to zero, to the headers alone, to more than the data holds, and,
    // for the run-length file, to just 3 bytes into its rows.
    const QByteArray samples[] = {withSize(good, 0), withSize(good, 54), withSize(good, quint32(good.size()) + 100),
                                  withSize(packed, 0), withSize(packed, quint32(start) + 3)};
    for (const QByteArray& bytes : samples) {
        TBitmap b;
        b.LoadFromBytes(bytes);
        // Saving rewrites the size field to the real length and changes nothing else.
        EXPECT_EQ(b.SaveToBytes(), withSize(bytes, quint32(bytes.size())));
        QByteArray data;
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        b.SaveToStream(out);
        out.write("TRAILER");
        // The reload below must read exactly the saved bitmap and leave the trailer behind.
        out.close();
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        TBitmap back;
        try {
            back.LoadFromStream(in);
        } catch (const EInvalidGraphic& e) {
            ADD_FAILURE() << e.what() << " (" << bytes.size() << " bytes)";
        }
        EXPECT_EQ(back.Image(), b.Image());
        EXPECT_EQ(in.readAll(), QByteArray("TRAILER"));
    }
}

// A stream that holds a few bytes and notes the most any read asked of it: what the loader wanted.
class HeldBytes : public QIODevice {
public:
    HeldBytes(QByteArray bytes, bool sequential) : bytes_(std::move(bytes)), sequential_(sequential)
    {
        // Because the device is unbuffered, each read request reaches readData with the size the
        // loader asked for, so mostAsked records the loader's own requests.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return sequential_; }
    // In sequential mode the device reports a size of 0, so the loader cannot learn the length in
    // advance.
    qint64 size() const override { return sequential_ ? 0 : bytes_.size(); }
    // In sequential mode only the base class's count is reported, with none of the held bytes.
    qint64 bytesAvailable() const override { return (sequential_ ? 0 : bytes_.size() - pos()) + QIODevice::bytesAvailable(); }
    // This is the largest maxSize passed to readData so far.
    qint64 mostAsked = 0;

protected:
    // This copies at most the remaining bytes and tracks its own offset; once the bytes run out it
    // returns 0.
    qint64 readData(char* data, qint64 maxSize) override
    {
        mostAsked = std::max(mostAsked, maxSize);
        const qint64 n = std::min<qint64>(maxSize, bytes_.size() - read_);
        std::memcpy(data, bytes_.constData() + read_, size_t(n));
        read_ += n;
        return n;
    }
    // Writes are always refused.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    bool sequential_;
    qint64 read_ = 0;
};

// A picture header that claims far more than its file holds (a template of 160 bytes whose picture says
// 5000 by 5000 pixels) is refused as cut short, without the loader asking the stream for what it claims.
TEST(Bmp, AHeaderThatClaimsMoreThanTheStreamHoldsIsRefusedBeforeAnythingIsAllocated)
{
    // The first 54 bytes are the file and info headers of a real bitmap.
    QByteArray claim = TBitmap(photoLike(4, 4)).SaveToBytes().left(54);
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            claim[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The file size claims 54 + 5000 * 5000 * 4 = 100,000,054 bytes, which still fits in 32 bits.
    put32(2, 54 + 5000u * 5000u * 4u);
    put32(18, 5000);
    put32(22, 5000);
    // This sets 32 bits per pixel, so each of the 25,000,000 pixels needs 4 bytes.
    claim[28] = char(32);
    // The rest, up to 160 bytes, is filler, far less than the header claims.
    claim += QByteArray(160 - claim.size(), '\x7F');
    for (const bool sequential : {false, true}) {
        SCOPED_TRACE(sequential ? "a stream of unknown length" : "a file");
        HeldBytes stream(claim, sequential);
        TBitmap b;
        try {
            b.LoadFromStream(stream);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Bitmap data is truncated");
        }
        // No single read may ask for more than 1 MiB, whatever the header claims.
        EXPECT_LE(stream.mostAsked, qint64(1) << 20);
        EXPECT_TRUE(b.Empty());
    }
}

TEST(Picture, KindFollowsTheFileOrTheBytes)
{
    testutil::TempDir dir;
    const QByteArray jpegBytes = jpegAt(80, photoLike());
    const QByteArray bmpBytes = TBitmap(photoLike(20, 20)).SaveToBytes();
    // The name's extension chooses the kind when loading from a file, even in upper case. That is
    // why the .gif file below is refused although it holds bitmap bytes.
    testutil::writeFile(dir.file("photo.JPG"), jpegBytes);
    testutil::writeFile(dir.file("pic.bmp"), bmpBytes);
    testutil::writeFile(dir.file("pic.gif"), bmpBytes);

    TPicture p;
    int changes = 0;
    p.OnChange = [&] { ++changes; };
    p.LoadFromFile(dir.file("photo.JPG"));
    ASSERT_NE(p.Graphic(), nullptr);
    EXPECT_EQ(p.Graphic()->ClassName(), QStringLiteral("TJPEGImage"));
    EXPECT_EQ(p.Width(), 160);
    p.SaveToFile(dir.file("copy.jpg"));
    // The loaded JPEG's bytes are saved unchanged.
    EXPECT_EQ(testutil::readFile(dir.file("copy.jpg")), jpegBytes);
    EXPECT_GT(changes, 0);

    // When loading from bytes, the kind is chosen by the content.
    p.LoadFromBytes(bmpBytes);
    EXPECT_EQ(p.Graphic()->ClassName(), QStringLiteral("TBitmap"));
    p.LoadFromFile(dir.file("pic.bmp"));
    EXPECT_EQ(p.SaveToBytes(), bmpBytes);

    EXPECT_THROW(p.LoadFromFile(dir.file("pic.gif")), EInvalidGraphic);
    EXPECT_THROW(p.LoadFromFile(dir.file("missing.jpg")), EGraphicFile);
    EXPECT_THROW(p.LoadFromBytes(QByteArray("GIF89a")), EInvalidGraphic);
    // None of the failed loads above may replace the bitmap loaded before them.
    EXPECT_EQ(p.SaveToBytes(), bmpBytes) << "failed loads keep the picture";

    // Asking a JPEG picture for its bitmap replaces it with an empty bitmap, as the platform does;
    // callers assign the JPEG's pixels to it first when they want them.
    TPicture q;
    q.LoadFromBytes(jpegBytes);
    // The copy is made before Bitmap() is called, so it keeps the JPEG.
    TPicture copy = q;
    TBitmap& bitmap = q.Bitmap();
    EXPECT_TRUE(bitmap.Empty());
    // Assigning into the bitmap reference fills q's picture.
    bitmap.Assign(*copy.Graphic());
    EXPECT_EQ(q.Width(), 160);
    EXPECT_EQ(copy.Graphic()->ClassName(), QStringLiteral("TJPEGImage"));
    q.Clear();
    EXPECT_TRUE(q.Empty());
}

TEST(Picture, DrawingBitmapsPlainScaledAndTransparent)
{
    QImage target(40, 40, QImage::Format_RGB32);
    target.fill(Qt::white);
    TBitmap b(4, 2);
    b.Canvas().Brush().SetColor(clRed);
    // The rectangle's right and bottom edges are exclusive: red covers x 0..1 and blue covers x
    // 2..3.
    b.Canvas().FillRect(Rect(0, 0, 2, 2));
    b.Canvas().Brush().SetColor(clBlue);
    b.Canvas().FillRect(Rect(2, 0, 4, 2));
    TCanvas c(&target);
    c.Draw(1, 1, b);
    // The 4x2 bitmap is stretched to 8x4, so each source pixel becomes 2x2. Target x = 13 maps to
    // source x = 1 (red), x = 14 to 2 (blue), and x = 18 lies past the right edge.
    c.StretchDraw(Rect(10, 10, 18, 14), b);
    b.SetTransparent(true);
    b.SetTransparentColor(clRed);
    // With red transparent, only the blue half is drawn at (22..23, 20..21).
    c.Draw(20, 20, b);
    c.Release();
    EXPECT_EQ(c.Pixel(1, 1), clRed);
    EXPECT_EQ(c.Pixel(4, 2), clBlue);
    EXPECT_EQ(c.Pixel(5, 1), clWhite);
    EXPECT_EQ(c.Pixel(13, 13), clRed);
    EXPECT_EQ(c.Pixel(14, 10), clBlue);
    EXPECT_EQ(c.Pixel(17, 13), clBlue);
    EXPECT_EQ(c.Pixel(18, 13), clWhite);
    EXPECT_EQ(c.Pixel(20, 20), clWhite) << "the transparent colour is left out";
    EXPECT_EQ(c.Pixel(22, 20), clBlue);

    // CopyRect takes a part of another canvas, scaled.
    TBitmap dest(10, 10);
    // The blue half (2,0)-(4,2) is doubled into (0,0)-(4,4). CopyRect ignores transparency, so
    // blue still reaches (3,3), and the untouched (4,4) shows that a new bitmap starts white.
    dest.Canvas().CopyRect(Rect(0, 0, 4, 4), b.Canvas(), Rect(2, 0, 4, 2));
    EXPECT_EQ(dest.Canvas().Pixel(3, 3), clBlue);
    EXPECT_EQ(dest.Canvas().Pixel(4, 4), clWhite);

    // Resizing keeps what fits and whitens the rest.
    b.SetSize(6, 3);
    EXPECT_EQ(b.Canvas().Pixel(0, 0), clRed);
    EXPECT_EQ(b.Canvas().Pixel(5, 2), clWhite);
}
