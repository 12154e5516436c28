using System;
using kx.cs.graphics;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>A test class whose every test runs on a freshly initialised server, destroyed after it.</summary>
    public abstract class ServerSession : IDisposable
    {
        protected ServerSession()
        {
            Assert.NotEqual(0, Server_cs.Initialize());
        }

        public void Dispose() => Server_cs.Destroy();
    }
}
