using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    public sealed class ImageLimitsTests
    {
        // Both budgets start at their defaults, take a new value, and refuse one below a pixel
        // with the cause, keeping the value they had.
        [Fact]
        public void BothBudgetsAreSetAndRefuseLessThanAPixel()
        {
            Assert.Equal(ImageLimits_cs.DefaultPixelBudget, ImageLimits_cs.PixelBudget);
            Assert.Equal(268435456L, ImageLimits_cs.DefaultMeshTextureBudget);
            Assert.Equal(ImageLimits_cs.DefaultMeshTextureBudget, ImageLimits_cs.MeshTextureBudget);
            try
            {
                Assert.True(ImageLimits_cs.SetMeshTextureBudget(5000));
                Assert.Equal(5000L, ImageLimits_cs.MeshTextureBudget);
                Assert.False(ImageLimits_cs.SetMeshTextureBudget(0));
                Assert.Equal("a mesh texture budget of 0 pixels: it must be at least 1",
                             LastError_cs.Get());
                Assert.Equal(5000L, ImageLimits_cs.MeshTextureBudget);
                Assert.False(ImageLimits_cs.SetPixelBudget(-1));
                Assert.Equal("a pixel budget of -1 pixels: it must be at least 1", LastError_cs.Get());
                Assert.Equal(ImageLimits_cs.DefaultPixelBudget, ImageLimits_cs.PixelBudget);
            }
            finally
            {
                ImageLimits_cs.SetMeshTextureBudget(ImageLimits_cs.DefaultMeshTextureBudget);
            }
        }
    }
}
