using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using SkiaSharp;

namespace kx.demo
{
    /// <summary>PNG files of frames read back from the offscreen context.</summary>
    internal static class Pictures
    {
        /// <summary>A picture of RGBA rows, top row first, drawn opaque.</summary>
        public static SKBitmap ToBitmap(byte[] rgba, int width, int height)
        {
            var bitmap = new SKBitmap(new SKImageInfo(width, height, SKColorType.Rgba8888, SKAlphaType.Opaque));
            Marshal.Copy(rgba, 0, bitmap.GetPixels(), Math.Min(rgba.Length, width * height * 4));
            return bitmap;
        }

        public static void Save(SKBitmap bitmap, string path)
        {
            using SKData data = bitmap.Encode(SKEncodedImageFormat.Png, 100);
            using FileStream file = File.Create(path);
            data.SaveTo(file);
        }
    }

    /// <summary>
    /// A grid of frames picked at given times, each with its time and the tracks that play under
    /// it, below a title line; laid out and lettered with SkiaSharp in the system's default
    /// typeface.
    /// </summary>
    internal sealed class ContactSheet : IDisposable
    {
        private const int Margin = 10;
        private const int TitleHeight = 34;
        private const int LineHeight = 14;
        private const int LabelHeight = 3 * LineHeight + 4;

        private readonly float[] mTimes;
        private readonly int mColumns;
        private readonly int mCellWidth;
        private readonly int mCellHeight;
        private readonly SKBitmap?[] mCells;
        private readonly string[][] mLabels;

        public ContactSheet(float[] times, int columns, int cellWidth, int cellHeight)
        {
            mTimes = times;
            mColumns = Math.Max(1, Math.Min(columns, times.Length));
            mCellWidth = cellWidth;
            mCellHeight = cellHeight;
            mCells = new SKBitmap?[times.Length];
            mLabels = new string[times.Length][];
        }

        /// <summary>Evenly spread times over <paramref name="duration"/>.</summary>
        public static float[] Spread(float duration, int count)
        {
            var times = new float[count];
            for (int i = 0; i < count; ++i)
            {
                times[i] = duration * (i + 0.5f) / count;
            }
            return times;
        }

        /// <summary>Keeps the frame for every pick whose time has come and that has none yet.</summary>
        public void Offer(float time, SKBitmap frame, string[] tracks)
        {
            for (int i = 0; i < mTimes.Length; ++i)
            {
                if (mCells[i] is null && time >= mTimes[i])
                {
                    mCells[i] = frame.Resize(new SKImageInfo(mCellWidth, mCellHeight), new SKSamplingOptions(SKCubicResampler.Mitchell));
                    mLabels[i] = new[] { $"{time:0.00} s" }.Concat(tracks).ToArray();
                }
            }
        }

        public void Save(string path, string title)
        {
            int rows = (mTimes.Length + mColumns - 1) / mColumns;
            int width = Margin + mColumns * (mCellWidth + Margin);
            int height = TitleHeight + rows * (mCellHeight + LabelHeight + Margin) + Margin;
            using var sheet = new SKBitmap(new SKImageInfo(width, height, SKColorType.Rgba8888, SKAlphaType.Opaque));
            using var canvas = new SKCanvas(sheet);
            canvas.Clear(new SKColor(0x20, 0x22, 0x28));
            using var titleFont = new SKFont(SKTypeface.Default, 17);
            using var labelFont = new SKFont(SKTypeface.Default, 11.5f);
            using var bright = new SKPaint { Color = new SKColor(0xF0, 0xF0, 0xF0), IsAntialias = true };
            using var dim = new SKPaint { Color = new SKColor(0xB8, 0xC4, 0xD0), IsAntialias = true };
            // A one-cell strip is narrower than most titles.
            string shownTitle = LabelText.Shorten(title, width - 2 * Margin, t => titleFont.MeasureText(t), false);
            canvas.DrawText(shownTitle, Margin, TitleHeight - 11, SKTextAlign.Left, titleFont, bright);
            for (int i = 0; i < mTimes.Length; ++i)
            {
                int x = Margin + (i % mColumns) * (mCellWidth + Margin);
                int y = TitleHeight + (i / mColumns) * (mCellHeight + LabelHeight + Margin);
                if (mCells[i] is SKBitmap cell)
                {
                    canvas.DrawBitmap(cell, x, y);
                }
                string[] label = mLabels[i] ?? new[] { $"{mTimes[i]:0.00} s", "(not reached)" };
                canvas.DrawText(label[0], x + 2, y + mCellHeight + LineHeight, SKTextAlign.Left, labelFont, bright);
                float textWidth = mCellWidth - 4;
                IEnumerable<string> items = label.Skip(1).Select(item => LabelText.Shorten(item, textWidth, t => labelFont.MeasureText(t)));
                List<string> lines = Wrap(items, textWidth, labelFont);
                for (int k = 0; k < lines.Count && k < 2; ++k)
                {
                    canvas.DrawText(lines[k], x + 2, y + mCellHeight + LineHeight * (k + 2), SKTextAlign.Left,
                                    labelFont, dim);
                }
            }
            canvas.Flush();
            Pictures.Save(sheet, path);
        }

        // Track items fill a line as long as they fit, then the next.
        private static List<string> Wrap(IEnumerable<string> items, float width, SKFont font)
        {
            var lines = new List<string>();
            foreach (string item in items)
            {
                string joined = lines.Count > 0 ? lines[^1] + "  " + item : item;
                if (lines.Count > 0 && font.MeasureText(joined) <= width)
                {
                    lines[^1] = joined;
                }
                else
                {
                    lines.Add(item);
                }
            }
            return lines;
        }

        public void Dispose()
        {
            foreach (SKBitmap? cell in mCells)
            {
                cell?.Dispose();
            }
        }
    }
}
