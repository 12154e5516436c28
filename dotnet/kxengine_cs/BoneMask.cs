using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace kx.cs.graphics
{
    /// <summary>
    /// A weight in [0, 1] per bone of the mesh a skeletal state poses, for partial blending:
    /// attached to a track with <see cref="SkeletalModelState_cs.SetTrackMask"/>, it scales that
    /// track's weight bone by bone (a wave on the upper body while the legs walk). Where the
    /// weight is 0 the track leaves the bone to the other tracks; a mask of ones changes nothing.
    /// The wrapper owns its engine mask: <see cref="Dispose"/> deletes it. A mask must not be
    /// used after the model whose mesh it was made for is deleted.
    /// </summary>
    public sealed class BoneMask_cs : IDisposable
    {
        internal readonly EngineHandle mpBoneMask;

        /// <summary>A mask of weight 0 for every bone of the mesh that <paramref name="state"/> poses.</summary>
        /// <param name="state">The skeletal state whose mesh the mask is for.</param>
        /// <exception cref="InvalidOperationException">The state's model has no mesh.</exception>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public BoneMask_cs(SkeletalModelState_cs state)
        {
            IntPtr mask = Native.BoneMaskCreate(state.Inner());
            GC.KeepAlive(state);
            if (mask == IntPtr.Zero)
            {
                throw new InvalidOperationException(kx.cs.io.LastError_cs.Get());
            }
            mpBoneMask = new EngineHandle(mask, Native.BoneMaskDestroy);
        }

        /// <summary>Gives the first bone named <paramref name="boneName"/> and every bone below it
        /// <paramref name="weight"/> (clamped to [0, 1]).</summary>
        /// <returns>False, with nothing changed, when no bone has the name.</returns>
        /// <exception cref="ObjectDisposedException">The mask has been disposed.</exception>
        public bool SetSubtree(string boneName, float weight = 1.0f) =>
            Native.BoneMaskSetSubtree(Inner(), boneName, weight) != 0;

        /// <summary>Gives each named bone <paramref name="weight"/> (clamped to [0, 1]).</summary>
        /// <returns>False, with nothing changed, when a name names no bone.</returns>
        /// <exception cref="ObjectDisposedException">The mask has been disposed.</exception>
        public bool SetBones(IReadOnlyList<string> boneNames, float weight = 1.0f)
        {
            var names = new IntPtr[boneNames.Count];
            try
            {
                for (int i = 0; i < names.Length; ++i)
                {
                    names[i] = Marshal.StringToCoTaskMemUTF8(boneNames[i]);
                }
                return Native.BoneMaskSetBones(Inner(), names, names.Length, weight) != 0;
            }
            finally
            {
                foreach (IntPtr name in names)
                {
                    Marshal.FreeCoTaskMem(name);
                }
            }
        }

        /// <summary>Gives bone <paramref name="bone"/> (an index into the mesh's bones) <paramref name="weight"/>.</summary>
        /// <returns>False when the index is out of range.</returns>
        /// <exception cref="ObjectDisposedException">The mask has been disposed.</exception>
        public bool SetWeight(int bone, float weight) => Native.BoneMaskSetWeight(Inner(), bone, weight) != 0;

        /// <summary>Gives every bone <paramref name="weight"/>.</summary>
        /// <exception cref="ObjectDisposedException">The mask has been disposed.</exception>
        public void Fill(float weight) => Native.BoneMaskFill(Inner(), weight);

        /// <summary>The weight of bone <paramref name="bone"/>; 0 out of range.</summary>
        /// <exception cref="ObjectDisposedException">The mask has been disposed.</exception>
        public float GetWeight(int bone) => Native.BoneMaskGetWeight(Inner(), bone);

        /// <summary>The number of bones of the mesh the mask is for.</summary>
        /// <exception cref="ObjectDisposedException">The mask has been disposed.</exception>
        public int NumBones => Native.BoneMaskNumBones(Inner());

        /// <summary>The owned engine mask; zero after <see cref="Dispose"/>.</summary>
        public IntPtr GetInner() => mpBoneMask.Pointer;

        /// <summary>Deletes the engine mask; later calls do nothing.</summary>
        public void Dispose() => mpBoneMask.Dispose();

        internal EngineHandle Inner()
        {
            ObjectDisposedException.ThrowIf(mpBoneMask.IsClosed, this);
            return mpBoneMask;
        }
    }
}
