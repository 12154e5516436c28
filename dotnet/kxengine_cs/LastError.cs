namespace kx.cs.io
{
    /// <summary>
    /// The cause of the engine's latest failure on the calling thread: one short line such as
    /// "vertex count 2000000 needs 48000000 bytes, the file has 1200 left". Results still say
    /// whether an operation failed; the cause only explains a failure, so read it right after the
    /// failing call and on the same thread.
    /// </summary>
    public static class LastError_cs
    {
        /// <summary>The cause of this thread's latest failure; "" when nothing failed since the engine last cleared it.</summary>
        public static string Get() => Native.Copy(Native.LastError());
    }
}
