using System;
using kx.cs.graphics;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// One offscreen context shared by the tests that draw. It is released after creation, so
    /// each test makes it current on its own thread and releases it after (<see cref="Draw"/>).
    /// </summary>
    public sealed class OffscreenFixture : IDisposable
    {
        /// <summary>The shared context, not current on any thread between tests.</summary>
        public OffscreenContext Context { get; } = new OffscreenContext(64, 64);

        /// <summary>Releases the context from the thread that created it.</summary>
        public OffscreenFixture()
        {
            Context.Release();
        }

        /// <summary>Runs <paramref name="body"/> with the context current on the calling thread.</summary>
        public void Draw(Action body)
        {
            Assert.True(Context.MakeCurrent(), kx.cs.io.LastError_cs.Get());
            try
            {
                body();
            }
            finally
            {
                Context.Release();
            }
        }

        /// <summary>Destroys the shared context.</summary>
        public void Dispose() => Context.Dispose();
    }

    /// <summary>Tests that use OpenGL: one at a time, around one shared context.</summary>
    [CollectionDefinition("offscreen", DisableParallelization = true)]
    public sealed class OffscreenCollection : ICollectionFixture<OffscreenFixture> { }
}
