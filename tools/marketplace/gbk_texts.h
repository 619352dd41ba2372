// The Chinese texts of the simulated marketplace's pages, as code page 936 (GBK) bytes.
// Generated once from their readable form (shown in the comments); edit both together.
#pragma once

#include <string_view>

namespace zorvane::marketplace::gbk {

inline constexpr std::string_view kGong = "\xB9\xB2";  // 共
inline constexpr std::string_view kYe = "\xD2\xB3";    // 页
inline constexpr std::string_view kNoResultHint =
    "\xCA\xCA\xB5\xB1\xC9\xBE\xBC\xF5\xBB\xF2\xB8\xFC\xB8\xC4\xCB\xD1\xCB\xF7\xB9\xD8\xBC\xFC\xB4"
    "\xCA";  // 适当删减或更改搜索关键词
inline constexpr std::string_view kNoResultWord = "\xCE\xDE\xBD\xE1\xB9\xFB";   // 无结果
inline constexpr std::string_view kTitle = "\xCC\xD4\xB1\xA6\xCB\xD1\xCB\xF7";  // 淘宝搜索
inline constexpr std::string_view kPeoplePaid = "\xC8\xCB\xB8\xB6\xBF\xEE";     // 人付款
inline constexpr std::string_view kWangWangOnline = "\xCD\xFA\xCD\xFA\xD4\xDA\xCF\xDF";  // 旺旺在线
inline constexpr std::string_view kWangWangTip =
    "\xB5\xE3\xB4\xCB\xBF\xC9\xD2\xD4\xD6\xB1\xBD\xD3\xBA\xCD\xC2\xF4\xBC\xD2\xBD\xBB\xC1\xF7\xD1"
    "\xA1\xBA\xC3\xB5\xC4\xB1\xA6\xB1\xB4\xA3\xAC\xBB\xF2\xCF\xE0\xBB\xA5\xBD\xBB\xC1\xF7\xCD\xF8"
    "\xB9\xBA\xCC\xE5\xD1\xE9\xA3\xAC\xBB\xB9\xD6\xA7\xB3\xD6\xD3\xEF\xD2\xF4\xCA\xD3\xC6\xB5\xE0"
    "\xDE\xA1\xA3";  // 点此可以直接和卖家交流选好的宝贝，或相互交流网购体验，还支持语音视频噢。
inline constexpr std::string_view kRelatedBefore = "\xD3\xEB\xA1\xB0";  // 与“
inline constexpr std::string_view kRelatedAfter =
    "\xA1\xB1\xCF\xE0\xB9\xD8\xB5\xC4\xB1\xA6\xB1\xB4";                    // ”相关的宝贝
inline constexpr std::string_view kPrevPage = "\xC9\xCF\xD2\xBB\xD2\xB3";  // 上一页
inline constexpr std::string_view kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";  // 下一页
inline constexpr std::string_view kGoTo = "\xA3\xAC\xB5\xBD\xB5\xDA";      // ，到第
inline constexpr std::string_view kConfirm = "\xC8\xB7\xB6\xA8";           // 确定
inline constexpr std::string_view kNoMore =
    "\xC3\xBB\xD3\xD0\xB8\xFC\xB6\xE0\xB1\xA6\xB1\xB4\xC1\xCB\xA3\xAC\xBB\xBB\xB8\xF6\xB9\xD8\xBC"
    "\xFC\xB4\xCA\xCA\xD4\xCA\xD4";  // 没有更多宝贝了，换个关键词试试
inline constexpr std::string_view kFooter =
    "Copyright 2003-2014 Taobao.com \xB0\xE6\xC8\xA8\xCB\xF9\xD3\xD0  "
    "\xB0\xA2\xC0\xEF\xB0\xCD\xB0\xCD\xBC\xAF\xCD\xC5  \xCC\xD4\xB1\xA6\xCD\xF8  \xCC\xEC\xC3\xA8  "
    "\xBE\xDB\xBB\xAE\xCB\xE3  \xD2\xBB\xCC\xD4  \xB0\xA2\xC0\xEF\xD4\xC6";  // Copyright 2003-2014
                                                                             // Taobao.com 版权所有
                                                                             // 阿里巴巴集团  淘宝网
                                                                             // 天猫  聚划算  一淘
                                                                             // 阿里云
inline constexpr std::string_view kNotFoundBefore =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xD3\xEB\xA1\xB0";  // 没有找到与“
inline constexpr std::string_view kNotFoundAfter =
    "\xA1\xB1\xCF\xE0\xB9\xD8\xB5\xC4\xB1\xA6\xB1\xB4";  // ”相关的宝贝
inline constexpr std::string_view kSuggest = "\xBD\xA8\xD2\xE9\xC4\xFA\xA3\xBA";  // 建议您：
inline constexpr std::string_view kSuggest1 =
    "\xBF\xB4\xBF\xB4\xCA\xE4\xC8\xEB\xB5\xC4\xCE\xC4\xD7\xD6\xCA\xC7\xB7\xF1\xD3\xD0\xCE"
    "\xF3";  // 看看输入的文字是否有误
inline constexpr std::string_view kSuggest3 =
    "\xB5\xF7\xD5\xFB\xB8\xFC\xC8\xB7\xC7\xD0\xB5\xC4\xB9\xD8\xBC\xFC\xB4\xCA\xA3\xAC\xBB\xF2\xC8"
    "\xA5\xB5\xF4\xD2\xBB\xD0\xA9\xCF\xDE\xD6\xC6\xCC\xF5\xBC\xFE";  // 调整更确切的关键词，或去掉一些限制条件
inline constexpr std::string_view kPageMissing =
    "\xC4\xFA\xB7\xC3\xCE\xCA\xB5\xC4\xB5\xD8\xD6\xB7\xB2\xBB\xB4\xE6\xD4\xDA";  // 您访问的地址不存在
inline constexpr std::string_view kServerBusy =
    "\xCF\xB5\xCD\xB3\xB7\xB1\xC3\xA6\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD4\xD9\xCA"
    "\xD4";  // 系统繁忙，请稍后再试
inline constexpr std::string_view kSearchButton = "\xCB\xD1\xCB\xF7";                 // 搜索
inline constexpr std::string_view kBaobei = "\xB1\xA6\xB1\xB4";                       // 宝贝
inline constexpr std::string_view kShop = "\xB5\xEA\xC6\xCC";                         // 店铺
inline constexpr std::string_view kBrand = "\xC6\xB7\xC5\xC6\xA3\xBA";                // 品牌：
inline constexpr std::string_view kHot = "\xD1\xA1\xB9\xBA\xC8\xC8\xB5\xE3\xA3\xBA";  // 选购热点：
inline constexpr std::string_view kPeople =
    "\xCA\xCA\xD3\xC3\xC8\xCB\xC8\xBA\xA3\xBA";                // 适用人群：
inline constexpr std::string_view kMore = "\xB8\xFC\xB6\xE0";  // 更多
inline constexpr std::string_view kAllItems = "\xCB\xF9\xD3\xD0\xB1\xA6\xB1\xB4";  // 所有宝贝
inline constexpr std::string_view kTmall = "\xCC\xEC\xC3\xA8";                     // 天猫
inline constexpr std::string_view kSecondHand = "\xB6\xFE\xCA\xD6";                // 二手
inline constexpr std::string_view kSeller = "\xD5\xC6\xB9\xF1";                    // 掌柜
inline constexpr std::string_view kShipFree = "\xB0\xFC\xD3\xCA";                  // 包邮

inline constexpr std::string_view kSiteNav[] = {
    "\xC7\xD7\xA3\xAC\xC7\xEB\xB5\xC7\xC2\xBC",  // 亲，请登录
    "\xC3\xE2\xB7\xD1\xD7\xA2\xB2\xE1",          // 免费注册
    "\xCA\xD6\xBB\xFA\xB9\xE4\xCC\xD4\xB1\xA6",  // 手机逛淘宝
    "\xCE\xD2\xB5\xC4\xCC\xD4\xB1\xA6",          // 我的淘宝
    "\xB9\xBA\xCE\xEF\xB3\xB5",                  // 购物车
    "\xCA\xD5\xB2\xD8\xBC\xD0",                  // 收藏夹
    "\xC9\xCC\xC6\xB7\xB7\xD6\xC0\xE0",          // 商品分类
    "\xC2\xF4\xBC\xD2\xD6\xD0\xD0\xC4",          // 卖家中心
    "\xC1\xAA\xCF\xB5\xBF\xCD\xB7\xFE",          // 联系客服
    "\xCD\xF8\xD5\xBE\xB5\xBC\xBA\xBD",          // 网站导航
};
inline constexpr std::string_view kSortTabs[] = {
    "\xD7\xDB\xBA\xCF\xC5\xC5\xD0\xF2",  // 综合排序
    "\xC8\xCB\xC6\xF8",                  // 人气
    "\xCF\xFA\xC1\xBF",                  // 销量
    "\xD0\xC5\xD3\xC3",                  // 信用
    "\xBC\xDB\xB8\xF1",                  // 价格
};
inline constexpr std::string_view kBrands[] = {
    "\xBA\xAB\xB6\xBC\xD2\xC2\xC9\xE1",          // 韩都衣舍
    "\xC1\xD1\xB2\xAF",                          // 裂帛
    "\xD2\xF0\xC2\xFC",                          // 茵曼
    "\xC5\xB7\xCA\xB1\xC1\xA6",                  // 欧时力
    "\xCC\xAB\xC6\xBD\xC4\xF1",                  // 太平鸟
    "\xC9\xAD\xC2\xED",                          // 森马
    "\xD2\xD4\xB4\xBF",                          // 以纯
    "\xC3\xC0\xCC\xD8\xCB\xB9\xB0\xEE\xCD\xFE",  // 美特斯邦威
    "\xB2\xA8\xCB\xBE\xB5\xC7",                  // 波司登
    "\xC6\xDF\xC6\xA5\xC0\xC7",                  // 七匹狼
    "\xC0\xEE\xC4\xFE",                          // 李宁
    "\xB0\xB2\xCC\xA4",                          // 安踏
    "\xCC\xD8\xB2\xBD",                          // 特步
    "\xBB\xD8\xC1\xA6",                          // 回力
    "\xB0\xD9\xC0\xF6",                          // 百丽
    "\xB4\xEF\xDC\xBD\xC4\xDD",                  // 达芙妮
    "\xBA\xA3\xC0\xBD\xD6\xAE\xBC\xD2",          // 海澜之家
    "\xC4\xCF\xBC\xAB\xC8\xCB",                  // 南极人
    "\xBA\xE3\xD4\xB4\xCF\xE9",                  // 恒源祥
    "\xC2\xDE\xC0\xB3",                          // 罗莱
};
inline constexpr std::string_view kHotWords[] = {
    "\xD0\xC2\xBF\xEE",  // 新款
    "\xBA\xAB\xB0\xE6",  // 韩版
    "\xD0\xDE\xC9\xED",  // 修身
    "\xCF\xD4\xCA\xDD",  // 显瘦
    "\xB0\xFC\xD3\xCA",  // 包邮
    "\xD5\xFD\xC6\xB7",  // 正品
    "\xCC\xD8\xBC\xDB",  // 特价
    "\xC7\xE5\xB2\xD6",  // 清仓
    "\xB3\xB1\xC1\xF7",  // 潮流
    "\xBF\xED\xCB\xC9",  // 宽松
    "\xBC\xD3\xBA\xF1",  // 加厚
    "\xB4\xBF\xC3\xDE",  // 纯棉
    "\xCF\xC4\xBC\xBE",  // 夏季
    "\xC7\xEF\xB6\xAC",  // 秋冬
    "\xD0\xDD\xCF\xD0",  // 休闲
    "\xCA\xB1\xC9\xD0",  // 时尚
    "\xB8\xB4\xB9\xC5",  // 复古
    "\xB0\xD9\xB4\xEE",  // 百搭
    "\xCC\xF0\xC3\xC0",  // 甜美
    "\xBC\xF2\xD4\xBC",  // 简约
};
inline constexpr std::string_view kPeopleKinds[] = {
    "\xC7\xE0\xC4\xEA",  // 青年
    "\xD6\xD0\xC4\xEA",  // 中年
    "\xC9\xD9\xC5\xAE",  // 少女
    "\xD1\xA7\xC9\xFA",  // 学生
    "\xC7\xE9\xC2\xC2",  // 情侣
    "\xB6\xF9\xCD\xAF",  // 儿童
    "\xC0\xCF\xC4\xEA",  // 老年
};
inline constexpr std::string_view kGoods[] = {
    "\xC1\xAC\xD2\xC2\xC8\xB9",  // 连衣裙
    "\xCD\xE2\xCC\xD7",          // 外套
    "\xB3\xC4\xC9\xC0",          // 衬衫
    "\xC5\xA3\xD7\xD0\xBF\xE3",  // 牛仔裤
    "\xCE\xC0\xD2\xC2",          // 卫衣
    "\xC3\xAB\xD2\xC2",          // 毛衣
    "\xB7\xE7\xD2\xC2",          // 风衣
    "\xD3\xF0\xC8\xDE\xB7\xFE",  // 羽绒服
    "\xD4\xCB\xB6\xAF\xD0\xAC",  // 运动鞋
    "\xB7\xAB\xB2\xBC\xD0\xAC",  // 帆布鞋
    "\xCB\xAB\xBC\xE7\xB0\xFC",  // 双肩包
    "\xCA\xD6\xCC\xE1\xB0\xFC",  // 手提包
    "\xCE\xA7\xBD\xED",          // 围巾
    "\xCA\xD6\xBB\xFA\xBF\xC7",  // 手机壳
    "\xB6\xFA\xBB\xFA",          // 耳机
    "\xB1\xA3\xCE\xC2\xB1\xAD",  // 保温杯
    "\xCC\xA8\xB5\xC6",          // 台灯
    "\xCB\xC4\xBC\xFE\xCC\xD7",  // 四件套
};
inline constexpr std::string_view kLocations[] = {
    "\xD5\xE3\xBD\xAD \xBA\xBC\xD6\xDD",  // 浙江 杭州
    "\xB9\xE3\xB6\xAB \xB9\xE3\xD6\xDD",  // 广东 广州
    "\xC9\xCF\xBA\xA3",                   // 上海
    "\xBD\xAD\xCB\xD5 \xCB\xD5\xD6\xDD",  // 江苏 苏州
    "\xB8\xA3\xBD\xA8 \xC8\xAA\xD6\xDD",  // 福建 泉州
    "\xB1\xB1\xBE\xA9",                   // 北京
    "\xD5\xE3\xBD\xAD \xD2\xE5\xCE\xDA",  // 浙江 义乌
    "\xB9\xE3\xB6\xAB \xC9\xEE\xDB\xDA",  // 广东 深圳
    "\xBA\xFE\xB1\xB1 \xCE\xE4\xBA\xBA",  // 湖北 武汉
    "\xCB\xC4\xB4\xA8 \xB3\xC9\xB6\xBC",  // 四川 成都
    "\xCF\xE3\xB8\xDB",                   // 香港
    "\xCC\xA8\xCD\xE5 \xCC\xA8\xB1\xB1",  // 台湾 台北
};
inline constexpr std::string_view kSurnames[] = {
    "\xCD\xF5",  // 王
    "\xC0\xEE",  // 李
    "\xD5\xC5",  // 张
    "\xC1\xF5",  // 刘
    "\xB3\xC2",  // 陈
    "\xD1\xEE",  // 杨
    "\xD5\xD4",  // 赵
    "\xD6\xDC",  // 周
    "\xCE\xE2",  // 吴
    "\xD0\xEC",  // 徐
    "\xCB\xEF",  // 孙
    "\xD6\xEC",  // 朱
    "\xBA\xFA",  // 胡
    "\xB9\xF9",  // 郭
    "\xBA\xCE",  // 何
    "\xB8\xDF",  // 高
    "\xC1\xD6",  // 林
    "\xC2\xDE",  // 罗
    "\xC1\xBA",  // 梁
    "\xCB\xCE",  // 宋
    "\xCC\xC6",  // 唐
    "\xBA\xAB",  // 韩
    "\xB7\xEB",  // 冯
    "\xB5\xCB",  // 邓
    "\xB2\xDC",  // 曹
    "\xC5\xED",  // 彭
    "\xCF\xF4",  // 萧
    "\xCC\xEF",  // 田
    "\xB6\xAD",  // 董
    "\xC5\xCB",  // 潘
};
inline constexpr std::string_view kShopWords[] = {
    "\xD0\xA1\xB5\xEA",          // 小店
    "\xBC\xD2",                  // 家
    "\xC3\xC0\xD2\xC2\xB8\xF3",  // 美衣阁
    "\xB3\xB1\xC1\xF7\xB9\xDD",  // 潮流馆
    "\xCA\xB1\xC9\xD0\xCE\xDD",  // 时尚屋
    "\xBE\xAB\xC6\xB7\xB5\xEA",  // 精品店
    "\xC6\xEC\xBD\xA2\xB5\xEA",  // 旗舰店
    "\xD7\xA8\xC2\xF4\xB5\xEA",  // 专卖店
    "\xD3\xC5\xB9\xBA",          // 优购
    "\xB1\xA6\xB1\xB4\xCE\xDD",  // 宝贝屋
    "\xB7\xFE\xCA\xCE",          // 服饰
    "\xD0\xAC\xB0\xFC",          // 鞋包
    "\xC4\xB8\xD3\xA4",          // 母婴
    "\xCA\xFD\xC2\xEB",          // 数码
    "\xC5\xAE\xD7\xB0",          // 女装
    "\xC4\xD0\xD7\xB0",          // 男装
    "\xC9\xFA\xBB\xEE\xB9\xDD",  // 生活馆
    "\xD0\xA1\xC6\xCC",          // 小铺
    "\xD4\xD3\xBB\xF5\xC6\xCC",  // 杂货铺
    "\xD2\xC2\xB3\xF7",          // 衣橱
    "\xB9\xA4\xD7\xF7\xCA\xD2",  // 工作室
    "\xB0\xD9\xBB\xF5",          // 百货
    "\xC2\xE8\xDF\xE4",          // 妈咪
    "\xD0\xA1\xE6\xA4",          // 小妞
    "\xB8\xE7",                  // 哥
    "\xBD\xE3\xBD\xE3",          // 姐姐
};
inline constexpr std::string_view kNiceWords[] = {
    "\xCC\xEC\xC3\xA8",  // 天猫
    "\xCC\xD4\xCC\xD4",  // 淘淘
    "\xBA\xEC\xBA\xEC",  // 红红
    "\xC0\xB6\xCC\xEC",  // 蓝天
    "\xC2\xCC\xD2\xB6",  // 绿叶
    "\xBD\xF0\xD0\xC7",  // 金星
    "\xD2\xF8\xD4\xC2",  // 银月
    "\xD4\xC6\xB6\xE4",  // 云朵
    "\xBB\xA8\xBF\xAA",  // 花开
    "\xC4\xBE\xD7\xD3",  // 木子
    "\xC9\xAD\xC1\xD6",  // 森林
    "\xC9\xBD\xCB\xAE",  // 山水
    "\xBA\xA3\xD1\xF3",  // 海洋
    "\xBD\xAD\xC4\xCF",  // 江南
    "\xB7\xE7\xD1\xA9",  // 风雪
    "\xB4\xBA\xCC\xEC",  // 春天
    "\xCF\xC4\xC8\xD5",  // 夏日
    "\xC7\xEF\xD2\xB6",  // 秋叶
    "\xB6\xAC\xD1\xA9",  // 冬雪
    "\xBF\xEC\xC0\xD6",  // 快乐
    "\xB8\xA3\xC6\xF8",  // 福气
    "\xCF\xB2\xB6\xF9",  // 喜儿
    "\xB0\xAE\xD0\xC4",  // 爱心
    "\xCC\xF0\xC3\xDB",  // 甜蜜
    "\xCC\xC7\xB9\xFB",  // 糖果
    "\xC3\xD7\xC3\xD7",  // 米米
    "\xB2\xE8\xCF\xE3",  // 茶香
    "\xBE\xC6\xCE\xD1",  // 酒窝
    "\xD0\xA1\xB1\xA6",  // 小宝
    "\xB1\xB4\xB1\xB4",  // 贝贝
};
inline constexpr std::string_view kAsciiTrail[] = {
    "\x96|",   // 東
    "\xE5\\",  // 錦
    "\x9C\\",  // 淺
    "\xBB\\",  // 籠
    "\x88@",   // 園
    "\xCB{",   // 藍
    "\xC8~",   // 葉
    "\xE9_",   // 開
    "\xF0^",   // 館
    "\x83|",   // 億
    "\xC8"
    "A",      // 華
    "\xF1R",  // 馬
    "\xE9T",  // 門
    "\xEFL",  // 風
    "\xEFw",  // 飛
    "\xF8P",  // 鳳
    "\xBCt",  // 紅
    "\xBEG",  // 綠
    "\xBEW",  // 網
    "\xDFx",  // 選
    "\x8FV",  // 廣
    "\xC7"
    "f",      // 莊
    "\xEDn",  // 韓
    "\xCCK",  // 蘇
    "\xCCm",  // 蘭
    "\xC0"
    "C",      // 繡
    "\xFCS",  // 黃
    "\xDAw",  // 趙
    "\xD6x",  // 謝
    "\xD4S",  // 許
    "\x8CO",  // 孫
    "\xE6R",  // 鍾
};

// The login page that a login wall sends the browser to, and the slider check page.
inline constexpr std::string_view kLoginTitle =
    "\xCC\xD4\xB1\xA6\xCD\xF8 - \xCC\xD4\xA3\xA1\xCE\xD2\xCF\xB2\xBB\xB6";  // 淘宝网 - 淘！我喜欢
inline constexpr std::string_view kPasswordLogin = "\xC3\xDC\xC2\xEB\xB5\xC7\xC2\xBC";  // 密码登录
inline constexpr std::string_view kSmsLogin = "\xB6\xCC\xD0\xC5\xB5\xC7\xC2\xBC";  // 短信登录
inline constexpr std::string_view kAccountHint =
    "\xBB\xE1\xD4\xB1\xC3\xFB/\xD3\xCA\xCF\xE4/\xCA\xD6\xBB\xFA\xBA\xC5";  // 会员名/邮箱/手机号
inline constexpr std::string_view kPasswordHint =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB5\xC7\xC2\xBC\xC3\xDC\xC2\xEB";  // 请输入登录密码
inline constexpr std::string_view kLogin = "\xB5\xC7\xC2\xBC";   // 登录
inline constexpr std::string_view kForgotPassword = "\xCD\xFC\xBC\xC7\xC3\xDC\xC2\xEB";  // 忘记密码
inline constexpr std::string_view kRegister = "\xC3\xE2\xB7\xD1\xD7\xA2\xB2\xE1";  // 免费注册
inline constexpr std::string_view kHomePage =
    "\xCC\xD4\xB1\xA6\xCD\xF8\xCA\xD7\xD2\xB3";  // 淘宝网首页
inline constexpr std::string_view kSliderTitle = "\xB0\xB2\xC8\xAB\xD1\xE9\xD6\xA4";  // 安全验证
inline constexpr std::string_view kSliderPrompt =
    "\xC7\xD7\xA3\xAC\xC7\xEB\xCD\xCF\xB6\xAF\xCF\xC2\xB7\xBD\xBB\xAC\xBF\xE9\xCD\xEA\xB3"
    "\xC9\xD1\xE9\xD6\xA4";  // 亲，请拖动下方滑块完成验证
inline constexpr std::string_view kSliderHandle =
    "\xC7\xEB\xB0\xB4\xD7\xA1\xBB\xAC\xBF\xE9\xA3\xAC\xCD\xCF\xB6\xAF\xB5\xBD\xD7\xEE\xD3"
    "\xD2\xB1\xDF";  // 请按住滑块，拖动到最右边
inline constexpr std::string_view kSliderWhy =
    "\xCD\xA8\xB9\xFD\xD1\xE9\xD6\xA4\xD2\xD4\xC8\xB7\xB1\xA3\xD5\xFD\xB3\xA3\xB7\xC3\xCE"
    "\xCA";  // 通过验证以确保正常访问

}  // namespace zorvane::marketplace::gbk
