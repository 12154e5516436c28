using System;
using System.Runtime.CompilerServices;
using System.Threading;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    [Collection("offscreen")]
    public sealed class OffscreenContextTests
    {
        private readonly OffscreenFixture mFixture;

        public OffscreenContextTests(OffscreenFixture fixture)
        {
            mFixture = fixture;
        }

        [Fact]
        public void SharedContextIsCurrentOnlyWhileATestDraws()
        {
            Assert.Equal(IntPtr.Zero, Egl.CurrentContext());
            mFixture.Draw(() => Assert.NotEqual(IntPtr.Zero, Egl.CurrentContext()));
            Assert.Equal(IntPtr.Zero, Egl.CurrentContext());
        }

        [Fact]
        public void ReadPixelsGivesWhatWasDrawn()
        {
            byte[] rgba = Array.Empty<byte>();
            mFixture.Draw(() =>
            {
                Egl.Clear(0.0f, 1.0f, 0.0f);
                rgba = mFixture.Context.ReadPixels();
            });
            Assert.Equal(64 * 64 * 4, rgba.Length);
            for (int i = 0; i < rgba.Length; i += 4)
            {
                Assert.Equal(new byte[] { 0, 255, 0, 255 }, rgba[i..(i + 4)]);
            }
        }

        [Fact]
        public void ContextHeldByOneThreadIsRefusedToAnother()
        {
            mFixture.Draw(() =>
            {
                bool taken = true;
                string cause = "";
                Exception? readError = null;
                var other = new Thread(() =>
                {
                    taken = mFixture.Context.MakeCurrent();
                    cause = LastError_cs.Get();
                    readError = Record.Exception(() => mFixture.Context.ReadPixels());
                });
                other.Start();
                other.Join();
                Assert.False(taken);
                Assert.NotEqual("", cause);
                Assert.IsType<InvalidOperationException>(readError);
            });
        }

        [Fact]
        public void CreateMakeCurrentAndDisposeTwice()
        {
            var context = new OffscreenContext(16, 8);
            Assert.Equal(16, context.Width);
            Assert.Equal(8, context.Height);
            Assert.NotEqual(IntPtr.Zero, context.GetInner());
            Assert.NotEqual(IntPtr.Zero, Egl.CurrentContext());
            context.Release();
            Assert.Equal(IntPtr.Zero, Egl.CurrentContext());
            Assert.True(context.MakeCurrent());
            context.Dispose();
            Assert.Equal(IntPtr.Zero, Egl.CurrentContext());
            context.Dispose();
            Assert.Equal(IntPtr.Zero, context.GetInner());
            Assert.Throws<ObjectDisposedException>(() => context.MakeCurrent());
            Assert.Throws<ObjectDisposedException>(() => context.Release());
            Assert.Throws<ObjectDisposedException>(() => context.ReadPixels());
        }

        [Theory]
        [InlineData(0, 0)]
        [InlineData(-1, 32)]
        [InlineData(32, 40000)]
        public void ImpossibleSizeThrowsWithTheEngineCause(int width, int height)
        {
            var error = Assert.Throws<InvalidOperationException>(() => new OffscreenContext(width, height));
            Assert.Contains($"{width}x{height}", error.Message);
            Assert.Equal(error.Message, LastError_cs.Get());
        }

        [Fact]
        public void ForgottenContextIsDestroyedByTheNextOneNotByTheFinaliser()
        {
            Abandon();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.Equal(1, OffscreenContext.OrphanCount);
            using (var next = new OffscreenContext(4, 4))
            {
                Assert.Equal(0, OffscreenContext.OrphanCount);
                next.Release();
            }
            Assert.Equal(IntPtr.Zero, Egl.CurrentContext());
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void Abandon()
        {
            new OffscreenContext(4, 4).Release();
        }
    }
}
