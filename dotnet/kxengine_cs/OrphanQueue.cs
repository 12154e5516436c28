using System;
using System.Collections.Concurrent;

namespace kx.cs
{
    /// <summary>
    /// Engine objects whose wrappers were forgotten, for those that must not be deleted on the
    /// finaliser thread: an <see cref="EngineHandle"/>'s finaliser hands them over with
    /// <see cref="HandOver"/>, and a later call on a thread of the program's deletes them.
    /// </summary>
    internal sealed class OrphanQueue
    {
        private readonly ConcurrentQueue<IntPtr> mOrphans = new();
        private readonly Action<IntPtr> mDestroy;

        /// <summary>A queue whose objects <paramref name="destroy"/> deletes.</summary>
        internal OrphanQueue(Action<IntPtr> destroy)
        {
            mDestroy = destroy;
        }

        /// <summary>Objects handed over and not yet deleted.</summary>
        internal int Count => mOrphans.Count;

        /// <summary>Keeps <paramref name="orphan"/> for the next <see cref="DestroyAll"/>.</summary>
        internal void HandOver(IntPtr orphan) => mOrphans.Enqueue(orphan);

        /// <summary>Deletes every object handed over so far, on the calling thread.</summary>
        internal void DestroyAll()
        {
            while (mOrphans.TryDequeue(out IntPtr orphan))
            {
                mDestroy(orphan);
            }
        }
    }
}
