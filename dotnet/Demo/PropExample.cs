using System.Numerics;
using kx.cs.graphics;

namespace kx.demo
{
    /// <summary>The two draws of the sockets guide's prop example on an application's own core-profile
    /// renderer: a model with its model matrix (uploaded untransposed, GLSL's M * vec4(p, 1)).</summary>
    public interface IPropRenderer
    {
        /// <summary>Draws the character's skinned mesh of this frame.</summary>
        void DrawCharacter(MeshState_cs mesh, Matrix4x4 model);

        /// <summary>Draws the prop's own model (its grip at its origin, its blade along +y).</summary>
        void DrawProp(Matrix4x4 model);
    }

    /// <summary>The sockets guide's example of a prop held in a hand while the other arm reaches for a
    /// point, kept compiling by the demo and run by the xunit project.</summary>
    public static class PropExample
    {
        /// <summary>Plays <paramref name="character"/> (the sample's hero) for a number of frames,
        /// drawing it at <paramref name="characterModel"/> with a sword in its left hand.</summary>
        public static void Play(SkeletalModelState_cs character, Matrix4x4 characterModel, IPropRenderer renderer,
            int frames, float secondsPerFrame)
        {
            // Once: the hand that holds the sword, and the grip in the bind pose (in the hand's
            // own frame +y points forwards, the way the blade goes).
            int hand = character.FindBone("hand_l");
            Matrix4x4 grip = character.GetBoneFrame(hand);
            // The right arm reaches for a point in front of the chest, the elbow bent down and back.
            int reach = character.AddTwoBoneIk(character.FindBone("upperarm_r"),
                character.FindBone("forearm_r"), character.FindBone("hand_r"));
            character.SetIkPole(reach, new Vector3(0, -1, -0.6f));
            character.SetIkTarget(reach, new Vector3(-0.2f, 1.25f, 0.35f), 1);
            for (int i = 0; i < frames; ++i)
            {
                MeshState_cs mesh = character.Update(secondsPerFrame);
                renderer.DrawCharacter(mesh, characterModel);
                // The hand's socket of this very update: where its vertices were skinned to.
                Matrix4x4 socket = character.GetSocket(hand);
                renderer.DrawProp(SkeletalModelState_cs.PlaceAtSocket(grip, socket) * characterModel);
            }
        }
    }
}
