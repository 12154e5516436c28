using System;
using System.Threading;
using kx.cs;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    public sealed class LastErrorTests
    {
        [Fact]
        public void FailureLeavesItsCauseOnTheFailingThreadOnly()
        {
            Assert.Equal(IntPtr.Zero, Native.OffscreenCreate(0, 0));
            string cause = LastError_cs.Get();
            Assert.Contains("0x0", cause);
            string? elsewhere = null;
            var other = new Thread(() => elsewhere = LastError_cs.Get());
            other.Start();
            other.Join();
            Assert.Equal("", elsewhere);
            Assert.Equal(cause, LastError_cs.Get());
        }
    }
}
