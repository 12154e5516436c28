using System;
using System.Collections.Generic;
using System.Linq;
using kx.cs.graphics;

namespace kx.demo
{
    /// <summary>
    /// One track as the demo schedules it, in seconds of demo time. The engine keeps each track's
    /// weight to itself, so the demo works out the same ramps from its own schedule to label the
    /// pictures, and asks the state which tracks it plays.
    /// </summary>
    internal sealed class TrackPlan
    {
        public required string Name { get; init; }
        public required uint Id { get; init; }
        public bool Overlay { get; init; }
        public float Start { get; init; }
        public float Attack { get; init; }
        public float DecayStart { get; init; } = float.PositiveInfinity;
        public float Decay { get; init; }
        /// <summary>Body heights per second the character covers at full weight (the floor slides).</summary>
        public float Speed { get; init; }

        public float Weight(float t)
        {
            if (t < Start || t >= DecayStart + Decay)
            {
                return 0.0f;
            }
            if (t >= DecayStart)
            {
                return Decay > 0.0f ? 1.0f - (t - DecayStart) / Decay : 0.0f;
            }
            return Attack > 0.0f && t < Start + Attack ? (t - Start) / Attack : 1.0f;
        }
    }

    /// <summary>
    /// Label items made to fit a width. A long motion name loses whole words from its middle, then
    /// its first word, so that "Armature_Walk_Cycle_Long 0.75" reads "Armature_…Long 0.75"; the item's
    /// last token (the weight) always stays. Only a last word too wide on its own is cut.
    /// </summary>
    internal static class LabelText
    {
        public const string Ellipsis = "…";

        /// <summary><paramref name="item"/> as it fits <paramref name="width"/>; with
        /// <paramref name="keepLast"/> off the last token is a word like any other (a title).</summary>
        public static string Shorten(string item, float width, Func<string, float> measure, bool keepLast = true)
        {
            if (measure(item) <= width)
            {
                return item;
            }
            int space = keepLast ? item.LastIndexOf(' ') : -1;
            string tail = space > 0 ? item[space..] : "";
            List<string> words = Words(space > 0 ? item[..space] : item);
            int n = words.Count;
            for (int kept = n - 1; kept >= 1; --kept)
            {
                // The first word and the last ones, then the last ones alone.
                if (kept >= 2 && Fits(Join(words, 1, kept - 1) + tail, width, measure, out string both))
                {
                    return both;
                }
                if (Fits(Join(words, 0, kept) + tail, width, measure, out string back))
                {
                    return back;
                }
            }
            string cut = words[^1];
            while (cut.Length > 1 && measure(cut + Ellipsis + tail) > width)
            {
                cut = cut[..^1];
            }
            return cut + Ellipsis + tail;
        }

        // Words keep the separator that ends them, so that joined again they spell the name.
        private static List<string> Words(string name)
        {
            var words = new List<string>();
            int start = 0;
            for (int i = 0; i < name.Length; ++i)
            {
                if (IsSeparator(name[i]) && i + 1 < name.Length && !IsSeparator(name[i + 1]))
                {
                    words.Add(name[start..(i + 1)]);
                    start = i + 1;
                }
            }
            words.Add(name[start..]);
            return words;
        }

        private static bool IsSeparator(char c) => c is ' ' or '_' or '-' or '.' or '|' or ':' or '/';

        // The first <paramref name="front"/> words, the ellipsis and the last <paramref name="back"/>.
        private static string Join(List<string> words, int front, int back) =>
            string.Concat(words.Take(front)) + Ellipsis + string.Concat(words.Skip(words.Count - back));

        private static bool Fits(string text, float width, Func<string, float> measure, out string shown)
        {
            shown = text;
            return measure(text) <= width;
        }
    }

    /// <summary>What a model state plays over the demo's time, and how to describe it.</summary>
    internal abstract class Script
    {
        /// <summary>How fast a walk and a run carry a person, in body heights per second.</summary>
        protected const float WalkSpeed = 0.72f, RunSpeed = 1.85f;

        protected readonly ModelState_cs mState;
        protected readonly List<TrackPlan> mPlans = new();
        protected string mIdleName = "";

        protected Script(ModelState_cs state)
        {
            mState = state;
        }

        public abstract float Duration { get; }

        /// <summary>Moments worth a cell of the one-row strip.</summary>
        public abstract float[] StripTimes { get; }

        /// <summary>Sets the tracks that play from the start.</summary>
        public abstract void Begin();

        /// <summary>Runs whatever is due at demo time <paramref name="t"/>.</summary>
        public virtual void Cue(float t) { }

        public float Speed(float t) => mPlans.Where(p => !p.Overlay).Sum(p => p.Weight(t) * p.Speed);

        /// <summary>Each track with weight at <paramref name="t"/>, overlays marked with a leading
        /// '+'; the idle track makes up what the cycles leave.</summary>
        public List<(string Name, float Weight)> Weights(float t)
        {
            var weights = new List<(string, float)>();
            float cycles = 0.0f;
            foreach (TrackPlan plan in mPlans)
            {
                float w = plan.Weight(t);
                if (!plan.Overlay)
                {
                    cycles += w;
                }
                if (w > 0.005f && mState.IsTrackAdded(plan.Id))
                {
                    weights.Add(((plan.Overlay ? "+" : "") + plan.Name, w));
                }
            }
            float idle = Math.Max(0.0f, 1.0f - cycles);
            if (idle > 0.005f && mIdleName.Length > 0)
            {
                weights.Insert(0, (mIdleName, idle));
            }
            return weights;
        }

        /// <summary>"walk 0.25", "run 0.75", "+wave 1.00": the label of a picture at <paramref name="t"/>.</summary>
        public string[] Label(float t) => Weights(t).Select(w => $"{w.Name} {w.Weight:0.00}").ToArray();

        /// <summary>One line for the console: the tracks and their weights at <paramref name="t"/>.</summary>
        public string Describe(float t) =>
            string.Join(", ", Weights(t).Select(w => w.Name.StartsWith('+')
                                                     ? $"{w.Name[1..]} {w.Weight:0.00} (overlay)"
                                                     : $"{w.Name} {w.Weight:0.00}"));

        protected static TrackData_cs Data(uint id, MotionEnum_cs type, float attack, float decay,
                                           float delayStart, float decayStart, uint appendedID = 0)
        {
            var data = new TrackData_cs();
            data.Set(id, type, 1.0f, 1.0f, attack, decay, delayStart, decayStart, appendedID);
            return data;
        }

        /// <summary>Index of the state's motion called <paramref name="name"/>, -1 when none is.</summary>
        public static int FindMotion(ModelState_cs state, string name)
        {
            for (int i = 0; i < state.GetNumMotions(); ++i)
            {
                if (state.GetMotionName(i) == name)
                {
                    return i;
                }
            }
            return -1;
        }
    }

    /// <summary>
    /// The sample's story: idle, a walk that fades in, cross-fades into a run when it starts to
    /// decay (the run is appended to it), and a wave appended onto the run as an overlay, which
    /// starts when the run winds down to idle.
    /// </summary>
    internal sealed class SampleScript : Script
    {
        private const float WalkIn = 0.6f, WalkAttack = 0.6f, WalkDecayStart = 3.4f, WalkDecay = 0.8f;
        private const float RunAttack = 0.8f, RunSustain = 3.0f, RunDecay = 0.6f;
        private const float WaveAttack = 0.25f, WaveDecay = 0.3f, WaveCue = 4.0f;

        private readonly uint mIdle, mWalk, mRun, mWave;
        private readonly float mWaveLength;
        private bool mWaveCued;

        private SampleScript(ModelState_cs state, Model_cs model, int idle, int walk, int run, int wave)
            : base(state)
        {
            mIdle = state.GetMotionID(idle);
            mWalk = state.GetMotionID(walk);
            mRun = state.GetMotionID(run);
            mWave = state.GetMotionID(wave);
            mWaveLength = model.GetMotion(mWave).GetLength();
            mIdleName = "idle";
            float runStart = WalkDecayStart;
            float waveStart = runStart + RunSustain;
            mPlans.Add(new TrackPlan { Name = "walk", Id = mWalk, Start = WalkIn, Attack = WalkAttack,
                                       DecayStart = WalkDecayStart, Decay = WalkDecay, Speed = WalkSpeed });
            mPlans.Add(new TrackPlan { Name = "run", Id = mRun, Start = runStart, Attack = RunAttack,
                                       DecayStart = waveStart, Decay = RunDecay, Speed = RunSpeed });
            mPlans.Add(new TrackPlan { Name = "wave", Id = mWave, Overlay = true, Start = waveStart,
                                       Attack = WaveAttack, DecayStart = waveStart + mWaveLength - WaveDecay,
                                       Decay = WaveDecay });
        }

        /// <summary>The sample script when the model has motions named idle, walk, run and wave.</summary>
        public static SampleScript? For(ModelState_cs state, Model_cs model)
        {
            int idle = FindMotion(state, "idle"), walk = FindMotion(state, "walk");
            int run = FindMotion(state, "run"), wave = FindMotion(state, "wave");
            return idle < 0 || walk < 0 || run < 0 || wave < 0
                       ? null
                       : new SampleScript(state, model, idle, walk, run, wave);
        }

        public override float Duration => WalkDecayStart + RunSustain + mWaveLength + 0.5f;

        public override float[] StripTimes =>
            new[] { 0.3f, 2.2f, 3.8f, 5.2f, 6.9f, WalkDecayStart + RunSustain + mWaveLength * 0.62f };

        #region SampleSchedule
        public override void Begin()
        {
            using (TrackData_cs idle = Data(mIdle, MotionEnum_cs.CYCLE, 0, 0, 0, -1))
            {
                mState.SetIdleTrack(idle);
            }
            using (TrackData_cs walk = Data(mWalk, MotionEnum_cs.CYCLE, WalkAttack, WalkDecay, WalkIn,
                                            WalkDecayStart))
            {
                mState.AddTrack(walk);
            }
            // Appended to the walk: it starts by itself the moment the walk begins to decay.
            using (TrackData_cs run = Data(mRun, MotionEnum_cs.CYCLE, RunAttack, RunDecay, 0, RunSustain,
                                           mWalk))
            {
                mState.AppendTrack(run);
            }
        }

        public override void Cue(float t)
        {
            if (mWaveCued || t < WaveCue)
            {
                return;
            }
            // Appended onto the playing run: the wave waits for the run's decay.
            using TrackData_cs wave = Data(mWave, MotionEnum_cs.OVERLAY, WaveAttack, WaveDecay, 0, -1, mRun);
            mWaveCued = mState.AppendTrack(wave);
        }
        #endregion
    }

    /// <summary>Every motion of a model in turn, each faded in and out as a cycle.</summary>
    internal sealed class TurnsScript : Script
    {
        private const int MaxMotions = 24;
        private const float Ramp = 0.25f;
        private float mDuration;

        public TurnsScript(ModelState_cs state, Model_cs model) : base(state)
        {
            int count = Math.Min(state.GetNumMotions(), MaxMotions);
            float start = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                uint id = state.GetMotionID(i);
                string name = state.GetMotionName(i);
                float length = model.GetMotion(id).GetLength();
                float slot = Math.Clamp(2.0f * length, 1.5f, 3.0f);
                mPlans.Add(new TrackPlan { Name = name, Id = id, Start = start, Attack = Ramp,
                                           DecayStart = start + slot, Decay = Ramp,
                                           Speed = name.Contains("run") ? RunSpeed : name.Contains("walk") ? WalkSpeed : 0.0f });
                start += slot;
            }
            mDuration = start + Ramp;
            if (count > 0)
            {
                mIdleName = mPlans[0].Name;
            }
        }

        public override float Duration => mDuration;

        public override float[] StripTimes =>
            mPlans.Take(6).Select(p => (p.Start + p.DecayStart) * 0.5f).ToArray();

        public override void Begin()
        {
            if (mPlans.Count == 0)
            {
                return;
            }
            using (TrackData_cs idle = Data(mPlans[0].Id, MotionEnum_cs.CYCLE, 0, 0, 0, -1))
            {
                mState.SetIdleTrack(idle);
            }
            foreach (TrackPlan plan in mPlans)
            {
                using TrackData_cs data = Data(plan.Id, MotionEnum_cs.CYCLE, plan.Attack, plan.Decay,
                                               plan.Start, plan.DecayStart);
                mState.AddTrack(data);
            }
        }
    }
}
